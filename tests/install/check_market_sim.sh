#!/usr/bin/env bash
# vantrel-market-sim as scripts use it: --help names every switch and fault on stdout, a bad
# option is named on stderr with status 2, and a stop signal ends it, also with a client
# connection open.
#
#   check_market_sim.sh VANTREL_MARKET_SIM
set -uo pipefail
sim=$1
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$sim" --help >"$scratch/out" 2>"$scratch/err"
status=$?
[[ $status -eq 0 && ! -s $scratch/err ]] || fail "--help: status $status, stderr '$(cat "$scratch/err")'"
for word in --port --latency-ms --seed --promoted --category-promoted --subcategories --level-one \
  --update-version --update-url --fault --redirect --trickle-interval-ms --hold-limit-ms \
  --search-bytes --goods-page-bytes not-found close never-answer drop-mid-body trickle \
  huge-headers redirect-self; do
  # Each switch or fault on a line of its own, its meaning on the next.
  grep -qE "^  $word( |$)" "$scratch/out" || fail "--help does not list $word"
done
[[ $(grep -c 'Default:' "$scratch/out") -eq 15 ]] || fail "--help does not give every switch's default"
long=$(awk 'length($0) > 80' "$scratch/out" | grep -v '^Usage:')
[[ -z $long ]] || fail "--help has lines over 80 columns: $long"

# Usage errors: status 2, nothing on stdout, the offending word named on stderr.
cases=(
  "--bogus|unknown option --bogus"
  "--port|--port needs a value"
  "--port 70000|bad value for --port: '70000'"
  "--seed -1|bad value for --seed: '-1'"
  "--fault /search=explode|bad value for --fault: '/search=explode'"
  "--redirect nowhere|bad value for --redirect: 'nowhere'"
)
for case in "${cases[@]}"; do
  read -ra args <<<"${case%%|*}"
  want=${case#*|}
  "$sim" "${args[@]}" >"$scratch/out" 2>"$scratch/err"
  status=$?
  [[ $status -eq 2 && ! -s $scratch/out && $(cat "$scratch/err") == *"$want"* ]] ||
    fail "${args[*]}: status $status, stdout '$(cat "$scratch/out")', stderr '$(cat "$scratch/err")'"
done

# A stop signal ends it with status 0, while a client holds a kept-alive connection and while a
# request is held unanswered. The bound is generous: the stop is not waiting on any timer.
for signal in TERM INT; do
  "$sim" --port 0 --fault /held=never-answer >"$scratch/address" 2>"$scratch/err" &
  pid=$!
  address=""
  for _ in $(seq 1 200); do
    address=$(head -n 1 "$scratch/address")
    [[ -n $address ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if [[ ! $address =~ ^127\.0\.0\.1:[0-9]+$ ]]; then
    fail "SIG$signal: the imitation printed no address"
    kill "$pid" 2>/dev/null
    continue
  fi
  # A request held unanswered, then one answered on a connection left open (keep-alive): once
  # the second is answered the first has been taken in.
  port=${address#*:}
  exec {held}<>"/dev/tcp/127.0.0.1/$port" {kept}<>"/dev/tcp/127.0.0.1/$port"
  printf 'GET /held HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n' >&"$held"
  printf 'GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n' >&"$kept"
  IFS= read -r -t 10 statusLine <&"$kept"
  [[ $statusLine == "HTTP/1.1 200"* ]] || fail "SIG$signal: the kept connection got '$statusLine'"
  kill "-$signal" "$pid"
  ended=0
  for _ in $(seq 1 200); do
    kill -0 "$pid" 2>/dev/null || { ended=1; break; }
    sleep 0.05
  done
  if [[ $ended -eq 0 ]]; then
    fail "SIG$signal did not end the imitation within 10 s"
    kill -KILL "$pid"
  fi
  wait "$pid"
  status=$?
  [[ $status -eq 0 ]] || fail "SIG$signal: status $status"
  exec {held}>&- {kept}>&-
done

[[ $failures -eq 0 ]] || exit 1
echo "vantrel-market-sim's help, usage errors and stop checked"
