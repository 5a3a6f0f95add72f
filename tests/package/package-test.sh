#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian and the desktop, AppStream
# and systemd validators, installs it, uses what it installed, removes it and
# checks that nothing is left behind. Needs root (it installs a package).
set -euo pipefail
cd "$(dirname "$0")/../.."

if [[ $(id -u) -ne 0 ]]; then
  echo "package-test: skipped, needs root to install the package"
  exit 0
fi
if dpkg-query -W -f='${Status}' vessik 2>/dev/null | grep -q "install ok installed"; then
  echo "package-test: vessik is installed already; remove it first" >&2
  exit 1
fi

fail() { echo "package-test: FAILED: $*" >&2; exit 1; }
step() { echo "package-test: $*"; }

deb=$(scripts/package.sh | tail -n 1)
[[ -f $deb ]] || fail "no package built"
step "built $(basename "$deb")"

step "lintian"
lintian --fail-on error --suppress-tags-from-file tests/package/lintian-overrides "$deb" || fail "lintian reports errors"

step "validators"
desktop-file-validate packaging/vessik.desktop cli/vessik-dial.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net packaging/vessik.metainfo.xml >/dev/null || fail "appstreamcli validate"

step "install"
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "$deb" >/dev/null || fail "apt-get install"
cleanup() { apt-get purge -y -qq vessik >/dev/null 2>&1 || true; }
trap cleanup EXIT

version=$(vessik-cli --version) || fail "vessik-cli --version"
[[ $version == "vessik-cli "* ]] || fail "unexpected version line: $version"
vessik --version >/dev/null || fail "vessik --version"
vessik-capid --version >/dev/null || fail "vessik-capid --version"
step "$version"

summary=$(vessik-cli decode --summary "02 FF 03 08 01 05 05 04 03 80 90 A3")
[[ $summary == "setup(05)"* ]] || fail "decode gave: $summary"

rows=$(timeout 60 vessik-cli trace --driver sim --count 3 | wc -l)
[[ $rows -eq 3 ]] || fail "trace --driver sim gave $rows rows"

man -w vessik-cli >/dev/null || fail "man -w vessik-cli"
man -w vessik-capid >/dev/null || fail "man -w vessik-capid"
for page in vessik vessik-cli vessik-capid; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$(man -w "$page")" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "man $page: $warnings"
done
[[ -f /usr/share/bash-completion/completions/vessik-cli ]] || fail "no bash completion"
[[ -f /usr/share/icons/hicolor/48x48/apps/vessik.png ]] || fail "no icon"
systemd-analyze verify /lib/systemd/system/vessik-capid.service || fail "systemd-analyze verify"
# The recording unit is a template: verified as one instance with its configuration.
units=$(mktemp -d)
mkdir -p /etc/vessik
echo 'VESSIK_RECORD_ARGS="--driver sim --rotate-time 60 --keep-days 30"' >/etc/vessik/record-pkgtest.conf
cp /lib/systemd/system/vessik-record@.service "$units/"
(cd "$units" && SYSTEMD_UNIT_PATH="$units:" systemd-analyze verify vessik-record@pkgtest.service) \
  || fail "systemd-analyze verify vessik-record@"
rm -rf "$units" /etc/vessik/record-pkgtest.conf
rmdir /etc/vessik 2>/dev/null || true

step "remove"
files=$(dpkg -L vessik | while read -r f; do [[ -f $f ]] && echo "$f"; done)
apt-get purge -y -qq vessik >/dev/null || fail "apt-get purge"
trap - EXIT
for f in $files; do
  [[ ! -e $f ]] || fail "left behind: $f"
done
step "passed"
