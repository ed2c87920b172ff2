# `cpack -G DEB` in a build folder makes blockbench_VERSION_ARCH.deb from the install rules
# (scripts/package-deb.sh does the whole build).
set(CPACK_PACKAGE_NAME blockbench)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "blockbench developers <dev@blockbench.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "benchmark for lossless block compressors")
# Lines of at most 80 characters, as Debian's control files want them.
set(CPACK_PACKAGE_DESCRIPTION "Measures how fast lossless compressors compress and decompress your
own files, and how small they make them: a catalogue of codecs and levels
(SynLZ, LZO, QuickLZ, LZ4, LZ4HC, Snappy, zstd, zlib, libdeflate, brotli,
xz, bzip2, ISA-L, zopfli, LZF, Blosc), every round trip verified, whole
files or independent blocks on one or more threads, in a window with a
table and chart, or from the command line (blockbench-cli), which also
writes tables, CSV, JSON and an SVG chart.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# dpkg-shlibdeps finds what the programs link. Snappy and Blosc are opened with dlopen, and Qt
# loads its platform plugin (the window cannot open without it) at run time, so no linker records them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsnappy1v5, libblosc1")
if(BLOCKBENCH_APP)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", qt6-qpa-plugins")
endif()
# lintian's one warning, maintscript-calls-ldconfig, stays: CPack adds the ldconfig call for any
# shared library under /usr/lib, here the private QuickLZ library in /usr/lib/blockbench, which
# ldconfig does not search, so the call does nothing.
# The installed completion file is read only where bash-completion is set up.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)

include(CPack)
