#!/usr/bin/env bash
# Runs the RealSecretService tests of the given test program against a real Secret
# Service: on a private session bus with a throwaway gnome-keyring unlocked by a fixed
# password, on one whose Secret Service never answers, and with no session bus
# at all. Never touches the caller's keyring.
# Exits 77 (skipped) when the tools are missing or the keyring does not come up.
set -euo pipefail
test_bin=$1

for tool in dbus-run-session dbus-send gnome-keyring-daemon; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/data" "$tmp/config" "$tmp/run" "$tmp/nobus"
chmod 700 "$tmp/run" "$tmp/nobus"
export HOME=$tmp/home XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config XDG_RUNTIME_DIR=$tmp/run
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

echo "== no session bus"
XDG_RUNTIME_DIR=$tmp/nobus TARNIX_TEST_KEYRING=none "$test_bin" --gtest_filter='RealSecretService.*'

echo "== private session bus where the Secret Service never answers"
TARNIX_TEST_KEYRING=silent dbus-run-session -- "$test_bin" --gtest_filter='RealSecretService.*'

echo "== private session bus with an unlocked keyring"
TARNIX_TEST_KEYRING=unlocked dbus-run-session -- bash -c '
  set -euo pipefail
  printf %s tarnix-test | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
  # Ask the bus, not the service: a call to the service would start another one.
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true" && break
    sleep 0.1
  done
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q "boolean true" ||
    { echo "skipped: gnome-keyring-daemon did not come up"; exit 77; }
  exec "$0" --gtest_filter="RealSecretService.*"' "$test_bin"
