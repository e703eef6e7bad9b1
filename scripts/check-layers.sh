#!/usr/bin/env bash
# Fails when the include lines between src/ folders make a circle. The link
# order stops a library from using symbols of one above it, but a header-only
# include slips past the linker: this catches it before the build.
# device/model and personaldata/loaders count as folders of their own; ui/
# subfolders belong to their parent.
set -euo pipefail
cd "$(dirname "$0")/../src"

files=$(find . -type f \( -name '*.h' -o -name '*.cpp' \) -printf '%P\n' | sort)

# "from to file include" for every include line that crosses folders.
# shellcheck disable=SC2086
edges=$(grep -H '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' $files | awk -v list="$files" '
  function folder(path) {
    if (path ~ /^device\/model\//) return "device/model"
    if (path ~ /^personaldata\/loaders\//) return "personaldata/loaders"
    sub(/\/.*/, "", path)
    return path
  }
  function normal(path,   n, parts, out, i, k) {
    n = split(path, parts, "/"); k = 0
    for (i = 1; i <= n; i++) {
      if (parts[i] == "..") k--
      else if (parts[i] != ".") out[++k] = parts[i]
    }
    path = out[1]
    for (i = 2; i <= k; i++) path = path "/" out[i]
    return path
  }
  BEGIN { n = split(list, all, "\n"); for (i = 1; i <= n; i++) exists[all[i]] = 1 }
  {
    file = $0; sub(/:.*/, "", file)
    included = $0; sub(/^[^"]*"/, "", included); sub(/".*/, "", included)
    dir = file; sub(/\/[^\/]*$/, "", dir)
    # As the compiler looks: beside the including file first, then from src/.
    if (normal(dir "/" included) in exists) target = normal(dir "/" included)
    else if (included in exists) target = included
    else next # a system or generated header
    from = folder(file); to = folder(target)
    if (from != to) print from, to, file, included
  }')

if ! loop=$(cut -d' ' -f1,2 <<<"$edges" | sort -u | tsort 2>&1 >/dev/null); then
  members=$(sed -n 's/^tsort: \([^:]*\)$/\1/p' <<<"$loop" | sort -u)
  echo "check-layers: the includes between these src/ folders make a circle:" >&2
  awk '{ print "  " $0 }' <<<"$members" >&2
  echo "Include lines between them:" >&2
  awk -v members="$members" '
    BEGIN { n = split(members, m, "\n"); for (i = 1; i <= n; i++) in_loop[m[i]] = 1 }
    ($1 in in_loop) && ($2 in in_loop) { print "  " $3 " -> " $4 " (" $1 " -> " $2 ")" }' <<<"$edges" >&2
  exit 1
fi
echo "check-layers: the includes between src/ folders go one way."
