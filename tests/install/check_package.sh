#!/usr/bin/env bash
# The Debian package holds the programs, the desktop files, the man pages (compressed), the
# completion, the systemd user units and the package's copyright and changelog under /usr, no
# development tool, dependencies read from the programs, and passes lintian without an error.
#
#   check_package.sh DEB APP_ID
set -uo pipefail
deb=$1 appId=$2
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

docs=/usr/share/doc/vantrel
units=/usr/lib/systemd/user
contents=$(dpkg-deb -c "$deb" | awk '{ print $NF }' | sed 's|^\./|/|')
for path in /usr/bin/vantrel /usr/bin/vantrel-cli \
  "/usr/share/applications/$appId.desktop" "/usr/share/metainfo/$appId.metainfo.xml" \
  "/usr/share/icons/hicolor/scalable/apps/$appId.svg" \
  "/usr/share/icons/hicolor/48x48/apps/$appId.png" \
  /usr/share/man/man1/vantrel.1.gz /usr/share/man/man1/vantrel-cli.1.gz \
  /usr/share/bash-completion/completions/vantrel-cli \
  $docs/copyright $docs/changelog.Debian.gz \
  $units/vantrel-track.service $units/vantrel-track.timer; do
  grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done
# Nothing but what the install rules lay out: no test tool, no library or header.
unexpected=$(grep -v '/$' <<<"$contents" |
  grep -vE '^/usr/(bin/vantrel(-cli)?|share/(applications|metainfo|icons/hicolor|man/man1|bash-completion/completions)/.+)$' |
  grep -vxE "$docs/(copyright|changelog\.Debian\.gz)|$units/vantrel-track\.(service|timer)|/usr/share/lintian/overrides/vantrel")
[[ -z "$unexpected" ]] || fail "the package holds more than the install rules lay out: $unexpected"
grep -qE 'market-sim|sign-release' <<<"$contents" && fail "the package holds a development tool"

dpkg-deb -x "$deb" "$root"

# Compressed files as Debian wants them: gzip at its best (XFL 2), with neither the original
# name (FLG bit 3) nor a time (MTIME zero), so that two builds give the same bytes.
for gzipped in "$root"/usr/share/man/man1/*.gz "$root$docs/changelog.Debian.gz"; do
  [[ -f $gzipped ]] || continue
  read -r id1 id2 method flags m1 m2 m3 m4 xfl < <(od -An -tu1 -N9 "$gzipped")
  name=${gzipped#"$root"}
  [[ "$id1 $id2 $method" == "31 139 8" ]] || fail "$name is not gzip data"
  (((flags & 8) == 0)) || fail "$name keeps its original name (gzip without -n)"
  [[ "$m1$m2$m3$m4" == 0000 ]] || fail "$name keeps a time stamp (gzip without -n)"
  [[ $xfl == 2 ]] || fail "$name is not compressed with -9"
done
if command -v man >/dev/null; then
  for page in "$root"/usr/share/man/man1/*.1.gz; do
    [[ -f $page ]] || continue
    if ! out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || [[ -n "$out" ]]; then
      fail "man $(basename "$page"): $out"
    fi
  done
fi

# The copyright file is machine-readable and names the licence the metainfo names.
copyright=$root$docs/copyright
if [[ -f $copyright ]]; then
  head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file does not start with the machine-readable Format line"
  licence=$(awk '/^Files: \*$/ { files = 1 } files && /^License:/ { print $2; exit }' "$copyright")
  projectLicence=$(sed -n 's|.*<project_license>\(.*\)</project_license>.*|\1|p' \
    "$root/usr/share/metainfo/$appId.metainfo.xml")
  [[ -n $licence && $licence == "$projectLicence" ]] ||
    fail "the copyright file names the licence '$licence', the metainfo '$projectLicence'"
fi

# The long description: a summary line and wrapped lines of at most 80 columns.
description=$(dpkg-deb -f "$deb" Description)
long=$(tail -n +2 <<<"$description" | awk 'length($0) > 80')
[[ $(wc -l <<<"$description") -gt 2 && -z $long ]] ||
  fail "the description is not wrapped: $description"

# Dependencies from dpkg-shlibdeps: at least Qt's core and libcurl, read from the programs; the
# emoji font recommended.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6core6 libqt6widgets6 libcurl; do
  [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
[[ "$recommends" == *fonts-noto-color-emoji* ]] || fail "Recommends lacks fonts-noto-color-emoji: $recommends"

# The service runs the installed vantrel-cli: a bare name (systemd looks in /usr/bin and
# /usr/local/bin) or its whole path.
if [[ -f $root$units/vantrel-track.service ]]; then
  execStart=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$root$units/vantrel-track.service")
  case "$execStart" in
    vantrel-cli | /usr/bin/vantrel-cli) ;;
    *) fail "vantrel-track.service runs '$execStart', not the installed /usr/bin/vantrel-cli" ;;
  esac
fi

# lintian: errors fail the package; its other remarks are shown.
if command -v lintian >/dev/null; then
  report=$(lintian --info --display-info --tag-display-limit 0 "$deb" 2>&1)
  status=$?
  [[ -n $report ]] && echo "$report"
  if [[ $status -ne 0 ]] || grep -q '^E: ' <<<"$report"; then
    fail "lintian reports errors (status $status)"
  fi
else
  fail "lintian is not installed (scripts/install-deps installs it)"
fi

[[ $failures -eq 0 ]] || exit 1
echo "package contents checked: $(basename "$deb")"
