# Sourced by the suite's shell tests: gives the test a home of its own under the folder given,
# so that nothing it runs reads the settings of whoever runs the suite or writes into their
# folders. The compiler cache stays the build's own (CCACHE_DIR).
# Usage: . scratch_home.sh FOLDER
home=$1/home
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
  XDG_STATE_HOME=$home/.local/state XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home/runtime
unset DBUS_SESSION_BUS_ADDRESS
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
