#!/usr/bin/env bash
# Both programs answer --version from the project's version, and vantrel answers --help without
# a display (it must not reach the window, nor QApplication's connection to a display).
#
#   check_programs.sh VERSION VANTREL_CLI [VANTREL]
set -uo pipefail
version=$1 cli=$2 app=${3:-}
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

out=$("$cli" --version)
[[ "$out" == "vantrel-cli $version" ]] || fail "vantrel-cli --version printed '$out'"
out=$("$cli" search --version) || fail "vantrel-cli search --version failed"
[[ "$out" == "vantrel-cli $version" ]] || fail "vantrel-cli search --version printed '$out'"

if [[ -n $app ]]; then
  noDisplay=(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb)
  out=$("${noDisplay[@]}" "$app" --version 2>&1) || fail "vantrel --version failed: $out"
  [[ "$out" == "Vantrel $version" ]] || fail "vantrel --version printed '$out'"
  for option in --help -h; do
    if ! out=$("${noDisplay[@]}" "$app" "$option" 2>&1); then
      fail "vantrel $option without a display failed: $out"
    elif [[ "$out" != *Usage:* || "$out" != *--version* ]]; then
      fail "vantrel $option printed no usage: $out"
    fi
  done
  # Qt's own single-dash options are not read as bundles of short ones (-reverse is no -v).
  out=$(QT_QPA_PLATFORM=offscreen "$app" -reverse --bogus 2>&1)
  status=$?
  [[ $status -eq 1 && "$out" == *bogus* && "$out" != *"$version"* ]] ||
    fail "vantrel -reverse --bogus: status $status, '$out'"
fi

[[ $failures -eq 0 ]] || exit 1
echo "versions and help checked"
