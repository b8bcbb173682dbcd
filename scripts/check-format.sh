#!/usr/bin/env bash
# Checks that the files listed in scripts/formatted-files.txt keep the house
# style of .clang-format (clang-format 14, as Debian 12 ships it). A file
# joins the list once it is formatted (clang-format -i FILE); the files not
# listed yet are formatted as they are touched.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
  echo "clang-format is not installed" >&2
  exit 1
fi
cd "$here"
# clang-format names each line that it would change ("file:line:col: error").
if ! grep -v '^\s*$' scripts/formatted-files.txt | xargs -P "$(nproc)" -n 40 "$format" --dry-run --Werror 2>/tmp/format.$$; then
  grep -oE '^[^ :]+\.(cpp|h):[0-9]+:[0-9]+: (error|warning)' /tmp/format.$$ | cut -d: -f1 | sort -u |
    sed 's/^/not in the house style (clang-format -i): /' >&2 || cat /tmp/format.$$ >&2
  rm -f /tmp/format.$$
  exit 1
fi
rm -f /tmp/format.$$
