#!/usr/bin/env bash
# Fails when a C++ source tracked by git differs from what clang-format makes
# of it (the .clang-format at the root), and names the files. clang-format 14,
# Debian 12's, is the reference: other versions lay some lines out otherwise.
#   scripts/check-format.sh         check
#   scripts/check-format.sh --fix   rewrite the files that differ
set -euo pipefail
cd "$(dirname "$0")/.."

format=clang-format-14
command -v "$format" >/dev/null || format=clang-format
if ! version=$("$format" --version 2>/dev/null); then
    echo "check-format.sh: clang-format is missing (scripts/setup-deps.sh installs it)" >&2
    exit 2
fi
case $version in
*"version 14."*) ;;
*) echo "check-format.sh: warning: the reference is clang-format 14, this is: $version" >&2 ;;
esac

mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
if [ ${#files[@]} -eq 0 ]; then
    echo "check-format.sh: no C++ sources tracked by git here" >&2
    exit 2
fi

if [ "${1:-}" = "--fix" ]; then
    "$format" -i -- "${files[@]}"
    exit 0
fi

differ=()
for f in "${files[@]}"; do
    if ! out=$("$format" --dry-run --Werror -- "$f" 2>&1); then
        differ+=("$f")
        printf '%s\n' "$out" | grep -v '^ ' | head -n 3 >&2
    fi
done
if [ ${#differ[@]} -gt 0 ]; then
    echo "check-format.sh: ${#differ[@]} file(s) differ from clang-format's output:" >&2
    printf '  %s\n' "${differ[@]}" >&2
    echo "Run scripts/check-format.sh --fix (or clang-format -i on them) and commit." >&2
    exit 1
fi
echo "check-format.sh: ${#files[@]} C++ sources are formatted"
