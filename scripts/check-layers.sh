#!/usr/bin/env bash
# Fails when the include lines between src/ folders make a circle. The link
# order stops a library from using symbols of one above it, but a header-only
# include slips past the linker: this catches it before the build.
# device/model and personaldata/loaders count as folders of their own; ui/
# subfolders belong to their parent.
# Then fails when the tests of a folder reach, through their own headers and
# tests/support, a src/ folder above the one they test.
set -euo pipefail
cd "$(dirname "$0")/../src"

files=$(find . -type f \( -name '*.h' -o -name '*.cpp' \) -printf '%P\n' | sort)

# The folder a path counts in, and a path with its "." and ".." resolved.
paths='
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
'

# "from to file include" for every include line that crosses folders.
# shellcheck disable=SC2086
edges=$(grep -H '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' $files | awk -v list="$files" "$paths"'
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

# Each tests/ folder may reach its src/ folder and what that folder reaches.
# The script relay's tests drive the media library's client of the relay.
allowed=$(cut -d' ' -f1,2 <<<"$edges" | sort -u | awk '
  { below[$1] = below[$1] " " $2 " "; folders[$1] = 1; folders[$2] = 1 }
  END {
    below["scriptrelay"] = below["scriptrelay"] " media "
    folders["media"] = 1
    do {
      grown = 0
      for (f in folders) {
        n = split(below[f], reached, " ")
        for (i = 1; i <= n; i++) {
          m = split(below[reached[i]], further, " ")
          for (j = 1; j <= m; j++)
            if (index(below[f], " " further[j] " ") == 0) { below[f] = below[f] " " further[j] " "; grown = 1 }
        }
      }
    } while (grown)
    for (f in folders) print f, below[f]
  }')

cd ../tests
test_files=$(find . -type f \( -name '*.h' -o -name '*.cpp' \) -printf '%P\n' | sort)
# shellcheck disable=SC2086
reports=$(grep -H '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' $test_files | awk -v list="$test_files" \
  -v sources="$files" -v allowed="$allowed" "$paths"'
  # The src/ folders a test file reaches through test headers, with the chain that got there.
  function reach(file, chain,   i, n, parts) {
    if (file in seen) return
    seen[file] = 1
    n = split(includes[file], parts, SUBSEP)
    for (i = 1; i <= n; i++) {
      if (parts[i] ~ /^@/) {
        if (!(substr(parts[i], 2) in found)) found[substr(parts[i], 2)] = chain
      } else {
        reach(parts[i], chain " -> " parts[i])
      }
    }
  }
  BEGIN {
    n = split(list, all, "\n"); for (i = 1; i <= n; i++) tests[all[i]] = 1
    n = split(sources, all, "\n"); for (i = 1; i <= n; i++) src[all[i]] = 1
    n = split(allowed, all, "\n")
    for (i = 1; i <= n; i++) { f = all[i]; sub(/ .*/, "", f); below[f] = substr(all[i], length(f) + 1) " " }
  }
  {
    file = $0; sub(/:.*/, "", file)
    included = $0; sub(/^[^"]*"/, "", included); sub(/".*/, "", included)
    dir = file; sub(/\/[^\/]*$/, "", dir)
    if (dir == file) dir = "."
    # As the compiler looks: beside the including file, then tests/, then src/.
    if (normal(dir "/" included) in tests) target = normal(dir "/" included)
    else if (included in tests) target = included
    else if (included in src) target = "@" folder(included)
    else next
    includes[file] = includes[file] (file in includes ? SUBSEP : "") target
  }
  END {
    for (file in tests) {
      own = folder(file)
      if (own == "support" || !(own in below)) continue
      split("", seen); split("", found)
      reach(file, file)
      for (f in found)
        if (f != own && index(below[own], " " f " ") == 0)
          print "  " found[f] " -> " f "/ (above " own "/)"
    }
  }' | sort -u)
if [ -n "$reports" ]; then
  echo "check-layers: these tests reach a src/ folder above the one they test:" >&2
  echo "$reports" >&2
  exit 1
fi
echo "check-layers: the tests of each folder reach only that folder and what is below it."
