#!/bin/sh
# The desktop entry installed for the current user starts this executable for veltrane:// links,
# with the path quoted as desktop entries require.
set -u
installer=$1
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
failed=0
expect() {  # expect <executable path> <Exec line>
  XDG_DATA_HOME=$data sh "$installer" "$1" || { echo "FAIL: installing for $1"; failed=1; return; }
  line=$(grep '^Exec=' "$data/applications/veltrane.desktop")
  if [ "$line" != "$2" ]; then echo "FAIL: $1 gave $line, expected $2"; failed=1; fi
}
expect /opt/veltrane/bin/veltrane 'Exec="/opt/veltrane/bin/veltrane" %u'
expect '/home/a b/$v/"q"/veltrane' 'Exec="/home/a b/\\$v/\\"q\\"/veltrane" %u'
grep -qx 'MimeType=x-scheme-handler/veltrane;' "$data/applications/veltrane.desktop" || { echo "FAIL: no veltrane scheme"; failed=1; }
if XDG_DATA_HOME=$data sh "$installer" relative/veltrane 2>/dev/null; then echo "FAIL: a relative path was accepted"; failed=1; fi
[ $failed -eq 0 ] && echo "desktop entry: ok"
exit $failed
