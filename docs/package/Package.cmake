# The Debian package lorrow_<version>_<arch>.deb, made by CPack's DEB
# generator from the install rules (scripts/package runs it). The files that
# only the package needs live beside this one: the copyright file, the
# changelog, the AppStream metainfo, the ldconfig trigger and lintian's
# overrides.

set(LORROW_PACKAGE_DIR ${CMAKE_CURRENT_LIST_DIR})

install(FILES ${LORROW_PACKAGE_DIR}/org.lorrow.Lorrow.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${LORROW_PACKAGE_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lorrow)
install(FILES ${LORROW_PACKAGE_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME lorrow)

# The changelog is installed compressed without a name or time stamp.
set(LORROW_CHANGELOG ${PROJECT_BINARY_DIR}/package/changelog.gz)
add_custom_command(OUTPUT ${LORROW_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/package
  COMMAND ${CMAKE_COMMAND} -E copy ${LORROW_PACKAGE_DIR}/changelog ${PROJECT_BINARY_DIR}/package/changelog
  COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/package/changelog
  DEPENDS ${LORROW_PACKAGE_DIR}/changelog
  COMMENT "Compressing the changelog" VERBATIM)
add_custom_target(package-changelog ALL DEPENDS ${LORROW_CHANGELOG})
install(FILES ${LORROW_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lorrow)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lorrow)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Lorrow developers")
set(CPACK_PACKAGE_CONTACT "The Lorrow developers <lorrow@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mailing-list server for one POP3 mailbox and one SMTP server")
# The long description: paragraphs of at most 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Lorrow is a mailing-list server that an operator runs on a Linux desktop. It
owns one POP3 mailbox, the list's address, and sends through one SMTP server.
On a timer, or when the operator asks, it reads every waiting message:
commands (SUBSCRIBE, UNSUBSCRIBE, WHO, HELP, and their digest forms) change
the member lists and are answered by mail; posts are filed and forwarded to
every member who may receive them; digest members get a numbered digest. A
moderated list shows each post to the operator first.
.
The package holds the desktop program Lorrow, lorrow-cli for machines without
a display (with a systemd user unit), and the QKDial dial-up library.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://lorrow.example.org/")
# Dependencies from the binaries (dpkg-shlibdeps); libQKDial's own entry in
# the shlibs file that the package carries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl, GMime and OpenSSL are loaded when first needed (dlopen), so
# dpkg-shlibdeps does not see them: named here (CURLOPT_PROTOCOLS_STR needs
# libcurl 7.85).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0), libgmime-3.0-0 (>= 3.2), libssl3 (>= 3.0)")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
# The ldconfig trigger keeps the library cache up to date (scripts/package
# drops the ldconfig calls that CPack writes into a postinst and a postrm).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${LORROW_PACKAGE_DIR}/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
