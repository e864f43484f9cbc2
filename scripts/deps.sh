#!/usr/bin/env bash
# Installs the Debian packages that are missing: with "build", only what
# building the engine needs; otherwise also what the tests and the checks
# need (GoogleTest, the formatter, the GUI and engines they play against).
set -euo pipefail
pkgs=(g++ cmake make)
if [ "${1:-}" != "build" ]; then
  pkgs+=(python3 libgtest-dev clang-format xboard xvfb xauth polyglot pgn-extract fairymax)
fi
need=()
for pkg in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}" >/dev/null
fi
