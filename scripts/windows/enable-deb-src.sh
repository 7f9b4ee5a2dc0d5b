#!/usr/bin/env bash
# Adds deb-src entries for the Debian archives this machine already uses, so that
# `apt-get source` can fetch Debian's own sources of the libraries the Windows build needs.
# Only sources whose address is a Debian archive (a path ending in /debian or
# /debian-security) are mirrored; nothing else is added.
set -euo pipefail
out=/etc/apt/sources.list.d/tolvane-deb-src.sources
debian_uri='^(https?|file)://[^ ]*/debian(-security)?/?$'

stanzas=""
# deb822 files: copy each "Types: deb" stanza with Debian URIs as a deb-src stanza.
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  [ "$f" = "$out" ] && continue
  stanzas+=$(awk -v re="$debian_uri" '
    function flush() {
      if (types ~ /(^| )deb( |$)/ && uris_ok) {
        print "Types: deb-src"; printf "%s", rest; print ""
      }
      types=""; uris_ok=0; rest=""
    }
    /^[ \t]*#/ { next }
    /^[ \t]*$/ { flush(); next }
    /^Types:/ { sub(/^Types:[ \t]*/, ""); types=$0; next }
    /^URIs:/ { u=$0; sub(/^URIs:[ \t]*/, "", u); n=split(u, a, /[ \t]+/); uris_ok=(n>0);
               for (i=1;i<=n;i++) if (a[i] !~ re) uris_ok=0; rest=rest $0 "\n"; next }
    /^Enabled:[ \t]*no/ { types=""; next }
    { rest=rest $0 "\n" }
    END { flush() }' "$f")$'\n'
done
# One-line format: "deb [options] uri suite components..."
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  while read -r kind rest; do
    [ "$kind" = deb ] || continue
    opts=""
    if [[ $rest == \[* ]]; then opts="${rest%%]*}]"; rest="${rest#*] }"; fi
    read -r uri suite components <<<"$rest"
    [[ $uri =~ $debian_uri ]] || continue
    signed=""
    [[ $opts =~ signed-by=([^ \]]+) ]] && signed="Signed-By: ${BASH_REMATCH[1]}"$'\n'
    stanzas+="Types: deb-src"$'\n'"URIs: $uri"$'\n'"Suites: $suite"$'\n'"Components: $components"$'\n'"$signed"$'\n'
  done < "$f"
done

if [ -z "${stanzas//[$'\n']/}" ]; then
  echo "No Debian archive found among the configured package sources; cannot fetch sources." >&2
  exit 1
fi
new=$(printf '%s' "$stanzas")
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if [ ! -f "$out" ] || [ "$(cat "$out")" != "$new" ]; then
  printf '%s\n' "$new" | $sudo tee "$out" >/dev/null
  $sudo apt-get update -q >/dev/null
fi
