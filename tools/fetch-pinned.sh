#!/usr/bin/env bash
# Fetches the npm package a pin file names, checks the package by hash and
# unpacks the files the pin lists into $TESVAR_DEPS_DIR/<UNPACK_DIR>/
# (default /opt/tesvar-deps), outside every checkout so that fresh clones and
# worktrees share it. Idempotent.
#   tools/fetch-pinned.sh PIN-FILE
# The pin file gives NPM_PACKAGE, NPM_VERSION, NPM_TARBALL_SHA256,
# UNPACK_DIR, PACKAGE_FILES (paths inside the package, unpacked flat) and
# CHECK_FILE with CHECK_PATTERN, a grep pattern that file must hold.
set -euo pipefail
pin=$1

# shellcheck source=/dev/null
source <(grep -E '^[A-Z0-9_]+=' "$pin")
deps_dir=${TESVAR_DEPS_DIR:-/opt/tesvar-deps}
target="$deps_dir/$UNPACK_DIR"
stamp="$target/.package-sha256"
read -r -a files <<<"$PACKAGE_FILES"

complete=1
for f in "${files[@]}"; do [ -f "$target/$(basename "$f")" ] || complete=0; done
if [ "$complete" = 1 ] && [ "$(cat "$stamp" 2>/dev/null)" = "$NPM_TARBALL_SHA256" ]; then
  exit 0
fi

mkdir -p "$deps_dir"
work=$(mktemp -d "$deps_dir/.fetch-pinned.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "Fetching $NPM_PACKAGE@$NPM_VERSION into $UNPACK_DIR"
tarball=$(cd "$work" && npm pack --silent --ignore-scripts --cache "$work/npm-cache" \
  "$NPM_PACKAGE@$NPM_VERSION" | tail -n 1)
actual=$(sha256sum "$work/$tarball" | cut -d' ' -f1)
if [ "$actual" != "$NPM_TARBALL_SHA256" ]; then
  echo "fetch-pinned: $tarball has SHA-256 $actual, expected $NPM_TARBALL_SHA256" >&2
  exit 1
fi

mkdir "$work/package" "$work/out"
tar -xzf "$work/$tarball" -C "$work/package" --strip-components=1 "${files[@]/#/package/}"
for f in "${files[@]}"; do cp "$work/package/$f" "$work/out/"; done
grep -q "$CHECK_PATTERN" "$work/out/$CHECK_FILE" || {
  echo "fetch-pinned: $CHECK_FILE of $NPM_PACKAGE@$NPM_VERSION does not hold \"$CHECK_PATTERN\"" >&2
  exit 1
}
echo "$NPM_TARBALL_SHA256" > "$work/out/.package-sha256"
chmod 755 "$work/out"

# Another install may have finished meanwhile; its copy passed the same check.
rm -rf "$target.old"
[ -d "$target" ] && mv "$target" "$target.old"
mv "$work/out" "$target"
rm -rf "$target.old"
echo "$NPM_PACKAGE@$NPM_VERSION is in $target"
