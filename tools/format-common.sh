# Sourced by tools/check-format.sh and tools/format-changed.sh: the commit before the code
# followed .clang-format, and the files whose changed lines must follow it since then.
format_base=$(cat tools/format-base)
format_paths=('*.cpp' '*.h' ':!foundation/pdf/font/vlsansfont.cpp')

# Skips (exit 0) when the clone does not hold the base commit, e.g. a shallow CI clone.
format_require_base() {
  if ! git cat-file -e "$format_base^{commit}" 2>/dev/null; then
    echo "$1: the format base $format_base is not in this clone's history; skipped"
    exit 0
  fi
}
