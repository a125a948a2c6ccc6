#!/bin/sh
# Renders the SVG drawings under Icons/ into the 32-pixel PNGs the program embeds as
# resources. Needs g++, pkg-config, Qt 5 Gui headers and Qt's SVG image plug-in (libqt5svg5).
# Run from anywhere; writes Icons/<name>_32.png beside each Icons/<name>.svg.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2046 # pkg-config prints several words on purpose
g++ -std=c++17 -fPIC -O1 -o "$work/make-icons" "$root/tools/make-icons.cpp" $(pkg-config --cflags --libs Qt5Gui)
QT_QPA_PLATFORM=offscreen "$work/make-icons" 32 "$root"/Icons/*.svg
