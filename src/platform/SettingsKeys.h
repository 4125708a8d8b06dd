#pragma once

// The settings file shared by the window and the batch program, and every key of it. Each key
// is read in one place: the login by loadCredentials (Credentials.h), the run's settings by
// correctionOptionsFromSettings and restoreFolder (correction/RunSetup.h), the window's last
// folder by the window; the run itself never opens the settings.

// Where the settings file is: QSettings(kSettingsOrganization, kSettingsApplication).
inline constexpr char kSettingsOrganization[] = "Otica";
inline constexpr char kSettingsApplication[] = "CorrecaoReceitas";

// The destination's user name (default SYSDBA).
inline constexpr char kUserNameKey[] = "login/user_name";
// The page of source tables without a mark: "850", "1252" or "auto".
inline constexpr char kUnmarkedCodePageKey[] = "origem/pagina_codigo";
// Whether runs keep a restore file (default true), where (default under the user's data
// folder), and for how many days (default 90; 0 keeps them all).
inline constexpr char kRestoreActiveKey[] = "restauracao/ativa";
inline constexpr char kRestoreFolderKey[] = "restauracao/pasta";
inline constexpr char kRestoreRetentionKey[] = "restauracao/dias";
// The folder the window last chose a database in.
inline constexpr char kLastDatabaseFolderKey[] = "destino/ultima_pasta";
