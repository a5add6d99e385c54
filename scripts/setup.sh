# Shared by scripts/run and scripts/test (sourced, not run): installs the
# Debian packages that the build and the tests need, and configures and
# builds one CMake tree.

QOR_PACKAGES=(cmake g++ liballegro4-dev cc65 libgtest-dev xvfb xauth pkg-config)

# Installs what is missing: as root through apt-get; otherwise prints the
# one command to run and fails.
qor_install_packages() {
    local missing=() pkg
    for pkg in "${QOR_PACKAGES[@]}"; do
        if [ "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null)" != "install ok installed" ]; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages: ${missing[*]}" >&2
        echo "Install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        return 1
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update && apt-get install -y "${missing[@]}"
}

# qor_build <build dir> <cmake options...>
qor_build() {
    local dir=$1
    shift
    cmake -S "$QOR_ROOT" -B "$dir" "$@" && cmake --build "$dir" -j "$(nproc)"
}
