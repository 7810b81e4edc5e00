#!/usr/bin/env bash
# The main job end to end, as scripts/demo runs it: the transport registered for the user of a
# fresh platform root, the sample server on 127.0.0.1, the example client against it; then the
# same client with a wrong password must fail at the login; then the connection client (the object
# model registered beside the transport) initialises a connection, logs in, connects the sample
# project, lists it, disconnects, logs out and releases the connection, with its events.
#   transport_client_end_to_end.sh <regsvr> <libferrant.so> <kx_sample_server> <transport_client>
#                                  <libmarvalis.so> <connection_client>
set -euo pipefail
REGSVR=$1 FERRANT=$2 SERVER=$3 CLIENT=$4 MARVALIS=$5 CONNECTION_CLIENT=$6

KX_PLATFORM_ROOT=$(mktemp -d)
export KX_PLATFORM_ROOT
SERVER_PID=
cleanup() {
  [[ -n "$SERVER_PID" ]] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null
  rm -rf "$KX_PLATFORM_ROOT"
}
trap cleanup EXIT

"$REGSVR" /user "$FERRANT"
export KX_SAMPLE_PASSWORD=e2e-$$-$RANDOM
coproc SAMPLE { exec "$SERVER" --port 0; }
SERVER_PID=$SAMPLE_PID
read -r -t 30 line <&"${SAMPLE[0]}"
ADDRESS=http://${line##* }

output=$(KX_DEMO_PASSWORD=$KX_SAMPLE_PASSWORD "$CLIENT" "$ADDRESS" demo)
echo "$output"
grep -q '^  logged in as demo$' <<<"$output"
grep -q '^  projects of DEFAULT: .*' <<<"$output"
grep -q '"Sandbox"' <<<"$output"
grep -q '^KxapiRelease *ok$' <<<"$output"

if KX_DEMO_PASSWORD=wrong "$CLIENT" "$ADDRESS" demo >"$KX_PLATFORM_ROOT/wrong.out" 2>&1; then
  echo "a wrong password logged in"; cat "$KX_PLATFORM_ROOT/wrong.out"; exit 1
fi
grep -q '^Login *failed' "$KX_PLATFORM_ROOT/wrong.out" || { cat "$KX_PLATFORM_ROOT/wrong.out"; exit 1; }

"$REGSVR" /user "$MARVALIS"
output=$(KX_DEMO_PASSWORD=$KX_SAMPLE_PASSWORD "$CONNECTION_CLIENT" "$ADDRESS" demo DEFAULT Demo)
echo "$output"
grep -qF "  event OnConnectingServer(\"DEFAULT\", \"$ADDRESS/wcomsrv.dll\")" <<<"$output"
grep -q '^  connected: yes$' <<<"$output"
grep -q '^  brand: Sample$' <<<"$output"
grep -q '^Login *ok$' <<<"$output"
grep -qF '  event OnConnectingProject("Demo", "demo", ***)' <<<"$output"
grep -q '^  event OnConnectProject()$' <<<"$output"
grep -q '^  project connected: yes$' <<<"$output"
grep -q '^  domains: DEFAULT$' <<<"$output"
grep -q '^  connected project: DEFAULT.Demo (7C1A2E40-5B1D-4C6E-9E0A-1D2B3C4D5E01)$' <<<"$output"
grep -q '^  event OnDisconnectProject()$' <<<"$output"
grep -q '^Logout *ok$' <<<"$output"
grep -q '^  event OnDisconnectServer()$' <<<"$output"
grep -q '^ReleaseConnection *ok$' <<<"$output"
# The password never reaches the output.
if grep -qF "$KX_SAMPLE_PASSWORD" <<<"$output"; then echo "the password was printed"; exit 1; fi
echo "end to end: ok"
