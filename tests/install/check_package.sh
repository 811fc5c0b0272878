#!/usr/bin/env bash
# The Debian package holds the programs, the desktop files, the man pages and the completion
# under /usr, no development tool, and dependencies read from the programs.
#
#   check_package.sh DEB APP_ID
set -uo pipefail
deb=$1 appId=$2
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

contents=$(dpkg-deb -c "$deb" | awk '{ print $NF }' | sed 's|^\./|/|')
for path in /usr/bin/vantrel /usr/bin/vantrel-cli \
  "/usr/share/applications/$appId.desktop" "/usr/share/metainfo/$appId.metainfo.xml" \
  "/usr/share/icons/hicolor/scalable/apps/$appId.svg" \
  "/usr/share/icons/hicolor/48x48/apps/$appId.png" \
  /usr/share/man/man1/vantrel.1 /usr/share/man/man1/vantrel-cli.1 \
  /usr/share/bash-completion/completions/vantrel-cli; do
  grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done
# Nothing but what the install rules lay out: no test tool, no library or header.
unexpected=$(grep -v '/$' <<<"$contents" | grep -vE '^/usr/(bin/vantrel(-cli)?|share/(applications|metainfo|icons/hicolor|man/man1|bash-completion/completions)/.+)$')
[[ -z "$unexpected" ]] || fail "the package holds more than the install rules lay out: $unexpected"
grep -qE 'market-sim|sign-release' <<<"$contents" && fail "the package holds a development tool"

# Dependencies from dpkg-shlibdeps: at least Qt's core and libcurl, read from the programs.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6core6 libqt6widgets6 libcurl; do
  [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

[[ $failures -eq 0 ]] || exit 1
echo "package contents checked: $(basename "$deb")"
