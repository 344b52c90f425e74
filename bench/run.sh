#!/usr/bin/env bash
# Starts a real FTP server on loopback and prints Veldra's figures next to
# curl's against the same server and mode:
#   - download and upload of a 1 GiB file in active mode: MB/s, CPU seconds;
#   - ChangeFolder on a folder of 100,000 files: seconds and peak memory,
#     next to curl's time to fetch the same listing;
#   - the local tree opening that folder with files shown: seconds and peak
#     memory, next to the time `find DIR -maxdepth 1` takes on it.
# Usage: bash bench/run.sh [size-in-MiB] [files]
set -euo pipefail
cd "$(dirname "$0")/.."
size_mib=${1:-1024}
files=${2:-100000}
bash scripts/setup.sh >/dev/null
command -v curl >/dev/null || { echo "bench: curl is needed (apt-get install curl)"; exit 1; }
bash scripts/build.sh >/dev/null

work=$(mktemp -d)
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/root/many" "$work/local"
head -c $((size_mib * 1024 * 1024)) /dev/urandom > "$work/root/big.bin"
/usr/bin/python3 - "$work/root/many" "$files" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    open(os.path.join(folder, "file%06d.%s" % (i, ("txt", "pdf", "png", "zip", "c")[i % 5])), "w").close()
PY

/usr/bin/python3 tests/support/ftp_server.py --root "$work/root" > "$work/server.log" 2>&1 &
server=$!
for _ in $(seq 100); do grep -q PORT "$work/server.log" && break; sleep 0.1; done
port=$(sed -n 's/^PORT //p' "$work/server.log")
url="ftp://tester:secret@127.0.0.1:$port"

echo "== ${size_mib} MiB file, active mode"
./build/bench/bench_transfer "$port" tester secret big.bin "$work/local/big.bin"
TIMEFORMAT='%R %U %S'
t=$( { time curl -s -P 127.0.0.1 "$url/big.bin" -o "$work/local/curl.bin"; } 2>&1 )
read -r real user sys <<< "$t"
awk -v b=$((size_mib * 1048576)) -v r="$real" -v u="$user" -v s="$sys" \
  'BEGIN { printf "curl   download %8.1f MB/s  %6.2f s wall  %6.2f s CPU\n", b / 1e6 / r, r, u + s }'
t=$( { time curl -s -P 127.0.0.1 -T "$work/local/curl.bin" "$url/big.curl.up"; } 2>&1 )
read -r real user sys <<< "$t"
awk -v b=$((size_mib * 1048576)) -v r="$real" -v u="$user" -v s="$sys" \
  'BEGIN { printf "curl   upload   %8.1f MB/s  %6.2f s wall  %6.2f s CPU\n", b / 1e6 / r, r, u + s }'
cmp "$work/root/big.bin" "$work/local/big.bin" && echo "veldra download byte-exact"
cmp "$work/root/big.bin" "$work/root/big.bin.up" && echo "veldra upload byte-exact"
rm -f "$work/local/"*.bin "$work/root/"*.up

echo "== ChangeFolder on $files files"
./build/bench/bench_changefolder "$port" tester secret many
t=$( { time curl -s -P 127.0.0.1 "$url/many/" -o "$work/local/listing.txt"; } 2>&1 )
read -r real user sys <<< "$t"
echo "curl   fetch of the listing ($(wc -l < "$work/local/listing.txt") lines): ${real} s"

echo "== Local tree opening a folder of $files files"
./build/bench/bench_localtree "$work/root/many"
t=$( { time find "$work/root/many" -maxdepth 1 > /dev/null; } 2>&1 )
read -r real user sys <<< "$t"
echo "find   -maxdepth 1 on the same folder: ${real} s"
