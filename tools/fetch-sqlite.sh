#!/usr/bin/env bash
# Fetches the pinned SQLite amalgamation (sqlite3.c, sqlite3.h) out of its npm
# package, checks the package by hash and unpacks the two files into
# $TESVAR_DEPS_DIR/sqlite-<version>/ (default /opt/tesvar-deps), outside every
# checkout so that fresh clones and worktrees share it. Idempotent.
set -euo pipefail
cd "$(dirname "$0")"

# shellcheck source=/dev/null
source <(grep -E '^[A-Z0-9_]+=' sqlite-pin.txt)
deps_dir=${TESVAR_DEPS_DIR:-/opt/tesvar-deps}
target="$deps_dir/sqlite-$SQLITE_VERSION"
stamp="$target/.package-sha256"

if [ -f "$target/sqlite3.c" ] && [ -f "$target/sqlite3.h" ] &&
   [ "$(cat "$stamp" 2>/dev/null)" = "$NPM_TARBALL_SHA256" ]; then
  exit 0
fi

mkdir -p "$deps_dir"
work=$(mktemp -d "$deps_dir/.fetch-sqlite.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "Fetching SQLite $SQLITE_VERSION ($NPM_PACKAGE@$NPM_VERSION)"
tarball=$(cd "$work" && npm pack --silent --ignore-scripts --cache "$work/npm-cache" \
  "$NPM_PACKAGE@$NPM_VERSION" | tail -n 1)
actual=$(sha256sum "$work/$tarball" | cut -d' ' -f1)
if [ "$actual" != "$NPM_TARBALL_SHA256" ]; then
  echo "fetch-sqlite: $tarball has SHA-256 $actual, expected $NPM_TARBALL_SHA256" >&2
  exit 1
fi

mkdir "$work/out"
tar -xzf "$work/$tarball" -C "$work/out" --strip-components=3 \
  package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h
grep -q "#define SQLITE_VERSION *\"$SQLITE_VERSION\"" "$work/out/sqlite3.h" || {
  echo "fetch-sqlite: the package does not hold SQLite $SQLITE_VERSION" >&2
  exit 1
}
echo "$NPM_TARBALL_SHA256" > "$work/out/.package-sha256"
chmod 755 "$work/out"

# Another install may have finished meanwhile; its copy passed the same check.
rm -rf "$target.old"
[ -d "$target" ] && mv "$target" "$target.old"
mv "$work/out" "$target"
rm -rf "$target.old"
echo "SQLite $SQLITE_VERSION is in $target"
