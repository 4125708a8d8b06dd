# What a Windows machine needs in the programs' folder, installed flat (cmake --install, then
# scripts/build-windows.sh zips it): the programs and the example, the Qt DLLs with the platform
# and style plugins in the folders Qt looks for beside the program, the compiler's run-time
# DLLs, Qt's Portuguese catalogue and a qt.conf that points Qt at them. Not the Firebird client:
# the store's machine has Firebird installed (see the database client's loading in
# src/platform/windows/Session.cpp).
install(TARGETS CorrecaoReceitas corrigir-receitas conversao-produtos RUNTIME DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets> DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)

foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
    OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  # The compiler does not know where the threads library keeps its DLL.
  if(NOT IS_ABSOLUTE "${_path}")
    find_file(_path_${runtime} ${runtime} PATHS /usr/x86_64-w64-mingw32/lib NO_DEFAULT_PATH REQUIRED)
    set(_path ${_path_${runtime}})
  endif()
  install(FILES ${_path} DESTINATION .)
endforeach()

# Qt's texts (dialogs, buttons) in Portuguese: the catalogue does not depend on the system, so
# Debian's (qt6-translations-l10n) serves.
set(QT_TRANSLATIONS_DIR /usr/share/qt6/translations CACHE PATH "Folder holding qtbase_pt_BR.qm")
install(FILES ${QT_TRANSLATIONS_DIR}/qtbase_pt_BR.qm DESTINATION translations)
install(FILES ${PROJECT_SOURCE_DIR}/resources/windows/qt.conf DESTINATION .)
