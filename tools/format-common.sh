# Sourced by tools/check-format.sh and tools/format-changed.sh: a commit whose code follows
# .clang-format, and the files whose lines changed since then must follow it. The base is
# moved forward to a newer commit of main now and then, so that the check reads only recent
# changes instead of formatting the same files again on every run.
format_base=$(cat tools/format-base)
format_paths=('*.cpp' '*.h' ':!foundation/pdf/font/vlsansfont.cpp')

# Without the base commit in the clone (a shallow clone) no changed line can be found. Where
# the check must run (strict: the second argument is "require", or CI=true, which CI sets) the
# tool fails; elsewhere it says so and skips (exit 0).
format_require_base() {
  if git cat-file -e "$format_base^{commit}" 2>/dev/null; then
    return 0
  fi
  if [ "${2:-}" = require ] || [ "${CI:-}" = true ]; then
    echo "$1: the format base $format_base is not in this clone's history, so nothing can be checked; fetch the whole history (git fetch --unshallow)" >&2
    exit 1
  fi
  echo "$1: the format base $format_base is not in this clone's history; skipped"
  exit 0
}
