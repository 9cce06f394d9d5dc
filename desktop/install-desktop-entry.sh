#!/bin/sh
# Registers Veltrane with the desktop for the current user: a menu entry, and the handler of
# "veltrane://" links (the browser hands sign-in links back through it).
#
#   sh desktop/install-desktop-entry.sh /absolute/path/to/veltrane
set -eu
executable=$1
case "$executable" in
  /*) ;;
  *) echo "install-desktop-entry: give the executable's absolute path" >&2; exit 2 ;;
esac
applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$applications"
# Desktop entries quote an Exec path in double quotes with " ` $ \ escaped by a backslash, and
# the file's string escapes double every backslash again.
quoted=$(printf '%s' "$executable" | sed -e 's/\\/\\\\\\\\/g' -e 's/["`$]/\\\\&/g')
entry="$applications/veltrane.desktop"
sed "s|@EXEC@|\"$(printf '%s' "$quoted" | sed 's/[|&\\]/\\&/g')\"|" "$(dirname "$0")/veltrane.desktop.in" > "$entry.new"
mv "$entry.new" "$entry"
if command -v xdg-mime >/dev/null; then
  xdg-mime default veltrane.desktop x-scheme-handler/veltrane || true
fi
if command -v update-desktop-database >/dev/null; then
  update-desktop-database -q "$applications" || true
fi
