#!/usr/bin/env bash
# Builds the Debian packages salvoracmd (console program) and salvora (desktop
# program) into build/packages/ and checks them with lintian, which must find
# no errors. Run it by hand before a release; CI does not (cpack and lintian
# take longer than the whole installation test).
#   bash scripts/package.sh
#   apt install ./build/packages/salvora*.deb     # both programs
#   apt install ./build/packages/salvoracmd_*.deb # the console program alone
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Only what the packages hold; the tests are not needed for them.
cmake --build build -j"$(nproc)" --target Salvoracmd Salvora salvora_manual_pages salvora_debian_changelog
rm -f build/packages/*.deb
(cd build && cpack -G DEB)
for package in build/packages/*.deb; do
  echo "== $package"
  dpkg-deb --field "$package" Package Version Depends Recommends
done
# Lintian warns that it runs as root; only errors fail the packages.
lintian --fail-on error --tag-display-limit 0 build/packages/*.deb
echo "Packages ready in build/packages/"
