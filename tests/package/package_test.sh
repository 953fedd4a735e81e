#!/usr/bin/env bash
# The Debian packages as a user meets them: scripts/package builds both .debs; lintian, appstreamcli and
# desktop-file-validate accept them; sonaro installs with apt-get and its programs, window and manual pages
# work from /usr; trovamesh-server installs, runs its unit's ExecStart as the trovamesh user on the port its
# settings file names and keeps its database in /var/lib/trovamesh; remove keeps that database, purge
# deletes it with the user. Needs root and minutes, so it runs only with SONARO_PACKAGE_TESTS=1 (CI sets it).
# Whatever happens, it purges both packages and ends its processes, leaving the machine as it found it.
set -u
[ "${SONARO_PACKAGE_TESTS:-0}" = 1 ] || { echo "SONARO_PACKAGE_TESTS is not 1: skipped"; exit 77; }
root="$(cd "$(dirname "$0")/../.." && pwd)"
export DEBIAN_FRONTEND=noninteractive

fail() { echo "FAIL: $*"; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "installing packages needs root"
# Known to dpkg in any state but "not-installed" (installed, half-installed, config-files...).
known() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -qv 'not-installed$'; }
for p in sonaro trovamesh-server; do
    known "$p" && fail "$p is already installed here; the test will not touch it"
done
getent passwd trovamesh >/dev/null && fail "a trovamesh user exists already; the test will not touch it"
[ -e /var/lib/trovamesh ] && fail "/var/lib/trovamesh exists already; the test will not touch it"

work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
    sleep 0.5
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
    dpkg --purge sonaro trovamesh-server >/dev/null 2>&1
    getent passwd trovamesh >/dev/null && userdel trovamesh 2>/dev/null
    getent group trovamesh >/dev/null && groupdel trovamesh 2>/dev/null
    rm -rf /var/lib/trovamesh /etc/trovamesh "$work"
}
trap cleanup EXIT
step() { echo "== $*"; }

version="$(sed -n 's/^project(Sonaro VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
[ -n "$version" ] || fail "no version in CMakeLists.txt"

step "scripts/package builds both packages"
"$root/scripts/package" >"$work/package.log" 2>&1 || { tail -30 "$work/package.log"; fail "scripts/package failed"; }
arch="$(dpkg --print-architecture)"
sonaro_deb="$root/dist/sonaro_${version}_${arch}.deb"
server_deb="$root/dist/trovamesh-server_${version}_${arch}.deb"
[ -f "$sonaro_deb" ] || fail "no $sonaro_deb"
[ -f "$server_deb" ] || fail "no $server_deb"

step "lintian finds no errors"
for deb in "$sonaro_deb" "$server_deb"; do
    lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian: $deb"; }
    cat "$work/lintian.log"
done
# Library dependencies come from dpkg-shlibdeps, the run-time plugins and Qt's Spanish texts by name.
depends="$(dpkg-deb -f "$sonaro_deb" Depends)"
for dep in libqt6widgets6 libmpg123-0 libmp3lame0 qt6-translations-l10n qt6-qpa-plugins; do
    grep -q "$dep" <<<"$depends" || fail "sonaro does not depend on $dep: $depends"
done
grep -q "libsodium" <<<"$(dpkg-deb -f "$server_deb" Depends)" || fail "trovamesh-server lacks its libsodium dependency"
dpkg-deb --ctrl-tarfile "$server_deb" | tar -xO ./conffiles | grep -qx /etc/trovamesh/trovamesh.conf ||
    fail "trovamesh.conf is not a conffile"

step "apt-get installs sonaro; its files are where the desktop looks"
apt-get install -y "$sonaro_deb" >"$work/apt.log" 2>&1 || { tail -20 "$work/apt.log"; fail "apt-get install sonaro"; }
for f in /usr/share/sonaro/help/sonaro.html /usr/share/applications/sonaro.desktop \
    /usr/share/icons/hicolor/scalable/apps/sonaro.svg /usr/share/metainfo/org.sonaro.Sonaro.metainfo.xml \
    /usr/share/doc/sonaro/copyright /usr/share/man/man1/sonaro-cd.1.gz; do
    [ -f "$f" ] || fail "missing $f"
done
for size in 48 128 256; do
    png="/usr/share/icons/hicolor/${size}x${size}/apps/sonaro.png"
    file "$png" | grep -q "$size x $size" || fail "$png is not $size px"
done
appstreamcli validate --no-net /usr/share/metainfo/org.sonaro.Sonaro.metainfo.xml || fail "appstreamcli validate"
desktop-file-validate /usr/share/applications/sonaro.desktop || fail "desktop-file-validate"

step "--version on every program prints $version"
for program in sonaro sonaro-engine sonaro-cd sonaro-share; do
    [ "$(env -u DISPLAY "/usr/bin/$program" --version)" = "$program $version" ] || fail "$program --version"
done

step "/usr/bin/sonaro-engine to-wav converts a tone"
sox -q -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 2 sine 440 gain -6 || fail "sox"
lame --quiet -b 128 "$work/tone.wav" "$work/tone.mp3" || fail "lame"
/usr/bin/sonaro-engine to-wav "$work/tone.mp3" "$work/out.wav" || fail "sonaro-engine to-wav"
/usr/bin/python3 - "$work/out.wav" <<'PY' || fail "the converted tone is wrong"
import array, sys, wave
with wave.open(sys.argv[1]) as w:
    assert (w.getnchannels(), w.getframerate(), w.getsampwidth()) == (2, 44100, 2), w.getparams()
    seconds = w.getnframes() / 44100
    samples = array.array("h", w.readframes(w.getnframes()))
assert 1.9 < seconds < 2.2, seconds
rms = (sum(s * s for s in samples[44100:88200]) / 44100) ** 0.5
assert rms > 5000, rms  # a -6 dB sine, not silence
print(f"to-wav: {seconds:.3f} s, rms {rms:.0f}")
PY

step "man sonaro-cd renders"
MANWIDTH=80 man -P cat sonaro-cd >"$work/man.txt" 2>"$work/man.err" || { cat "$work/man.err"; fail "man sonaro-cd"; }
for word in SONARO_CD_IMAGES SONARO_HOME "EXIT STATUS" "--tracks"; do
    grep -q -- "$word" "$work/man.txt" || fail "man sonaro-cd lacks $word"
done

step "the installed sonaro shows its window under Xvfb"
display=":$(( 500 + RANDOM % 400 ))"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done
mkdir -p "$work/home" "$work/run" && chmod 700 "$work/run"
SONARO_HOME="$work/home" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb /usr/bin/sonaro -noaudiocheck \
    >"$work/sonaro.log" 2>&1 &
sonaro_pid=$!
pids+=("$sonaro_pid")
shown=0
for _ in $(seq 150); do
    xwininfo -root -tree 2>/dev/null | grep -q '"Sonaro"' && { shown=1; break; }
    sleep 0.2
done
[ "$shown" = 1 ] || { tail -20 "$work/sonaro.log"; fail "no Sonaro window"; }
kill -TERM "$sonaro_pid"
for _ in $(seq 100); do kill -0 "$sonaro_pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$sonaro_pid" 2>/dev/null && fail "sonaro did not end on SIGTERM"
[ -f "$work/home/sonaro.ini" ] || fail "the installed sonaro saved no settings"

step "trovamesh-server installs with its user, settings and data folder"
apt-get install -y "$server_deb" >"$work/apt.log" 2>&1 || { tail -20 "$work/apt.log"; fail "apt-get install trovamesh-server"; }
getent passwd trovamesh >/dev/null || fail "no trovamesh user"
[ "$(stat -c '%U %a' /var/lib/trovamesh)" = "trovamesh 750" ] || fail "/var/lib/trovamesh: $(stat -c '%U %a' /var/lib/trovamesh)"
# The settings may hold a database password: the service reads them, nobody else.
[ "$(stat -c '%U:%G %a' /etc/trovamesh/trovamesh.conf)" = "root:trovamesh 640" ] || fail "trovamesh.conf is open to all"
[ "$(env -u DISPLAY /usr/bin/trovamesh-server --version)" = "trovamesh-server $version" ] || fail "trovamesh-server --version"
unit=/lib/systemd/system/trovamesh-server.service
[ -f "$unit" ] || fail "no $unit"
[ "$(sed -n 's/^User=//p' "$unit")" = trovamesh ] || fail "the unit does not run as trovamesh"

# The configured port: the settings file is edited as an administrator would, to ports free here.
read -r port probe < <(/usr/bin/python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*(x.getsockname()[1] for x in s))')
conf=/etc/trovamesh/trovamesh.conf
sed -i "s/^listen = .*/listen = 127.0.0.1:$port/; s/^probe-port = .*/probe-port = $probe/" "$conf"
grep -q "^listen = 127.0.0.1:$port$" "$conf" || fail "no listen line in $conf"

if [ -d /run/systemd/system ]; then
    systemctl restart trovamesh-server || fail "systemctl restart trovamesh-server"
else
    # No systemd here: the unit's own command, as its user, in its working folder.
    exec_start="$(sed -n 's/^ExecStart=//p' "$unit")"
    [ -n "$exec_start" ] || fail "no ExecStart in $unit"
    read -r -a command <<<"$exec_start"
    (cd /var/lib/trovamesh && exec setpriv --reuid=trovamesh --regid=trovamesh --init-groups -- "${command[@]}") \
        >"$work/server.log" 2>&1 &
    pids+=($!)
fi
up=0
for _ in $(seq 100); do
    curl -s -o "$work/banner.gif" "http://127.0.0.1:$port/trovamesh/dbanner.gif" && { up=1; break; }
    sleep 0.1
done
[ "$up" = 1 ] || { cat "$work/server.log" 2>/dev/null; fail "the service does not answer on port $port"; }
head -c 6 "$work/banner.gif" | grep -q GIF89a || fail "the banner is no GIF"
answer="$(curl -s --data 'Nick=ana&Pass=clave1&Email=ana%40correo.mx&Nombre=Ana&Paterno=P&Materno=M&IP=127.0.0.1&Puerto=2121' \
    "http://127.0.0.1:$port/bintrova/nuevo.php")"
[ "$answer" = "Nuevo OK" ] || fail "registration answered: $answer"
db=/var/lib/trovamesh/trovamesh.db
[ "$(stat -c %U "$db" 2>/dev/null)" = trovamesh ] || fail "no database of trovamesh's in /var/lib/trovamesh"
if [ -d /run/systemd/system ]; then systemctl stop trovamesh-server; else kill -TERM "${pids[-1]}"; wait "${pids[-1]}"; fi

members() { /usr/bin/python3 -c 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute("select nick from members").fetchall())' "$db"; }
[ "$(members)" = "[('ana',)]" ] || fail "the database holds $(members)"

step "apt-get remove keeps the database; purge deletes it and the user"
apt-get remove -y sonaro trovamesh-server >"$work/apt.log" 2>&1 || { tail -20 "$work/apt.log"; fail "apt-get remove"; }
[ ! -e /usr/bin/sonaro ] && [ ! -e /usr/bin/trovamesh-server ] || fail "remove left the programs"
[ "$(members)" = "[('ana',)]" ] || fail "remove lost the database"
getent passwd trovamesh >/dev/null || fail "remove deleted the user"
# sonaro has no settings of its own in /etc, so its removal was already complete.
known sonaro && fail "sonaro left after remove"
apt-get purge -y trovamesh-server >"$work/apt.log" 2>&1 || { tail -20 "$work/apt.log"; fail "apt-get purge"; }
[ ! -e /var/lib/trovamesh ] || fail "purge left /var/lib/trovamesh"
[ ! -e /etc/trovamesh ] || fail "purge left /etc/trovamesh"
getent passwd trovamesh >/dev/null && fail "purge left the trovamesh user"
echo "packages: built, lintian-clean, installed, run, removed and purged"
