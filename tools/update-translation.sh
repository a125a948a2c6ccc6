#!/usr/bin/env bash
# Brings the English translation up to date with the sources: texts new in the sources come
# in unfinished, texts gone from them leave. Then translate the new texts (Qt Linguist, or by
# hand: fill each empty <translation> and drop its type="unfinished") and commit the file.
#
#   tools/update-translation.sh [TS-FILE]    (default Translations/translation_en.ts)
#
# LUPDATE names the lupdate to run (default: lupdate on the PATH). The test of the
# translation runs this script on a copy of the committed file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ts=${1:-$root/Translations/translation_en.ts}
lupdate=${LUPDATE:-lupdate}
sources=()
for dir in foundation onewire devices documents workspace processing app; do
  if [ -d "$root/$dir" ]; then sources+=("$root/$dir"); fi
done
"$lupdate" -silent -locations none -no-obsolete -source-language ru -target-language en -I "$root" \
  "${sources[@]}" -ts "$ts"
