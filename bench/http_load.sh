#!/usr/bin/env bash
# HTTP throughput and latency of the bridge's front door next to nginx serving
# a fixed body of the same size on loopback, in the same run.
#   bench/http_load.sh [build folder] [seconds per run]
# Needs wrk, nginx (nginx-light), curl. Prints requests per second, latency
# percentiles and the bridge/nginx ratio for 1, 16 and 64 keep-alive
# connections, for GET /health and an authorized POST /tool/fs.stat.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
seconds="${2:-10}"
bridge_bin="$build/havrel-bridge"
[[ -x "$bridge_bin" ]] || { echo "no $bridge_bin; build first" >&2; exit 1; }
for tool in wrk nginx curl python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install wrk nginx-light curl)" >&2; exit 1; }
done

tmp="$(mktemp -d /tmp/havrel-http-load-XXXXXX)"
chmod 755 "$tmp"  # nginx workers may run as another user
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])'; }
wait_port() {
  for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$1/" && return 0; sleep 0.1; done
  echo "nothing answers on port $1" >&2; exit 1
}

# The bridge, with its own data folder and a file to stat.
bport="$(free_port)"
mkdir -p "$tmp/data" "$tmp/home"
echo "benchmark file" >"$tmp/home/target.txt"
LOCAL_HAVREL_DATA="$tmp/data" LOCAL_HAVREL_PORT="$bport" LOCAL_HAVREL_GUI=0 HOME="$tmp/home" \
  "$bridge_bin" >"$tmp/bridge.out" 2>&1 &
pids+=($!)
wait_port "$bport"
token="$(curl -s -X POST "http://127.0.0.1:$bport/pair/start" | python3 -c 'import json,sys;print(json.load(sys.stdin)["token"])')"
stat_body="{\"path\":\"$tmp/home/target.txt\"}"
health_answer="$(curl -s "http://127.0.0.1:$bport/health")"
stat_answer="$(curl -s -X POST -H "Authorization: Bearer $token" -d "$stat_body" "http://127.0.0.1:$bport/tool/fs.stat")"
stat_status="$(curl -s -o /dev/null -w '%{http_code}' -X POST -H "Authorization: Bearer $token" -d "$stat_body" "http://127.0.0.1:$bport/tool/fs.stat")"
echo "bridge answers: /health ${#health_answer} bytes; /tool/fs.stat status $stat_status, ${#stat_answer} bytes"

# nginx with fixed bodies of the same sizes.
nport="$(free_port)"
mkdir -p "$tmp/nginx/logs"
python3 - "$tmp/nginx" "${#health_answer}" "${#stat_answer}" <<'PY'
import sys
folder, health, stat = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
open(f"{folder}/health.json", "w").write("x" * health)
open(f"{folder}/stat.json", "w").write("x" * stat)
PY
cat >"$tmp/nginx/nginx.conf" <<CONF
worker_processes 2;
pid $tmp/nginx/nginx.pid;
error_log $tmp/nginx/logs/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  keepalive_requests 1000000;
  client_body_temp_path $tmp/nginx/body;
  server {
    listen 127.0.0.1:$nport;
    default_type application/json;
    location = /health { alias $tmp/nginx/health.json; }
    location = /tool/fs.stat { error_page 405 =200 \$uri; alias $tmp/nginx/stat.json; }
  }
}
CONF
nginx -p "$tmp/nginx" -c "$tmp/nginx/nginx.conf" -g 'daemon off;' &
pids+=($!)
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$nport/health" && break; sleep 0.1; done

cat >"$tmp/post.lua" <<LUA
wrk.method = "POST"
wrk.body = '$stat_body'
wrk.headers["Authorization"] = "Bearer $token"
wrk.headers["Content-Type"] = "application/json"
LUA

# run <url> <connections> [script] -> "rps p50 p90 p99" (latencies in ms)
run() {
  local url="$1" c="$2" script="${3:-}" threads=1 out
  ((c > 1)) && threads=2
  args=(-t"$threads" -c"$c" -d"${seconds}s" --latency)
  [[ -n "$script" ]] && args+=(-s "$script")
  out="$(wrk "${args[@]}" "$url")"
  echo "$out" | python3 -c '
import re, sys
text = sys.stdin.read()
def ms(v):
    n, unit = re.match(r"([\d.]+)(us|ms|s)", v).groups()
    return float(n) * {"us": 0.001, "ms": 1, "s": 1000}[unit]
rps = float(re.search(r"Requests/sec:\s+([\d.]+)", text).group(1))
pct = {p: ms(v) for p, v in re.findall(r"^\s+(50|90|99)%\s+(\S+)", text, re.M)}
errors = re.search(r"Non-2xx or 3xx responses: (\d+)", text)
print("%.0f %.3f %.3f %.3f %s" % (rps, pct["50"], pct["90"], pct["99"], errors.group(1) if errors else 0))
'
}

printf '\n%-16s %5s | %10s %8s %8s %8s | %10s %8s %8s %8s | %6s\n' route conns "bridge r/s" p50ms p90ms p99ms "nginx r/s" p50ms p90ms p99ms ratio
for path in /health /tool/fs.stat; do
  script=""
  [[ "$path" == /tool/fs.stat ]] && script="$tmp/post.lua"
  for c in 1 16 64; do
    read -r brps bp50 bp90 bp99 berr < <(run "http://127.0.0.1:$bport$path" "$c" "$script")
    read -r nrps np50 np90 np99 nerr < <(run "http://127.0.0.1:$nport$path" "$c" "$script")
    ratio="$(python3 -c "print(f'{$brps/$nrps:.2f}')")"
    printf '%-16s %5s | %10s %8s %8s %8s | %10s %8s %8s %8s | %6s\n' "$path" "$c" "$brps" "$bp50" "$bp90" "$bp99" \
      "$nrps" "$np50" "$np90" "$np99" "$ratio"
    ((berr == 0)) || echo "  bridge answered $berr non-2xx responses"
    ((nerr == 0)) || echo "  nginx answered $nerr non-2xx responses"
  done
done
