#!/usr/bin/env bash
# Installs the Debian 12 packages VL Station needs to build, run and test.
set -euo pipefail
packages=(
  # build
  cmake ninja-build g++ pkg-config
  # Qt 5 Widgets, designer forms, lrelease for the translation; sound playback; plots
  qtbase5-dev qttools5-dev-tools qttools5-dev qtmultimedia5-dev libqwt-qt5-dev
  # the X protocol's event layout: the busy box tells when the X server has put it on screen
  libxcb1-dev
  # Qt's own translations, so that standard buttons and dialogs speak the chosen language
  qttranslations5-l10n
  # deflate for the PDF content streams
  zlib1g-dev
  # the DS2490 USB 1-Wire adapter
  libusb-1.0-0-dev
  # benchmarks
  libbenchmark-dev
  # tests: PDF structure and rendering checks; the include check
  qpdf poppler-utils python3
  # tests of what only a real X display shows: an X server of their own and a window manager
  xvfb openbox
  # the original of the embedded PDF font, which the font test compares against
  fonts-liberation2
  # the time zones the tests run in (Europe/Berlin, America/St_Johns and others)
  tzdata
  # tests: a standard tool deciphers the logger data files; the cipher test and the data file
  # benchmark compare with its library (the program itself does not link it)
  openssl libssl-dev
  # the fuzz targets (tools/fuzz.sh): clang with libFuzzer
  clang-14 libclang-rt-14-dev
  # the format of changed lines (tools/check-format.sh, tools/format-changed.sh)
  clang-format-14
)
# As root it runs apt-get itself (a bare Debian system has no sudo); otherwise through sudo.
SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps.sh: run it as root, or install sudo and run it as a user allowed to use it" >&2
    exit 1
  fi
  SUDO=(sudo)
fi
# Through env: sudo drops the caller's environment, and apt-get would then ask questions.
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${packages[@]}"
