# The demo deployment's certificates: a development CA and, signed by it, one
# server certificate for the loopback host. Generated once per build tree at
# configure time; the demo build pins the CA (PENNALO_PINNED_CERTIFICATE).
find_program(OPENSSL_PROGRAM openssl REQUIRED)
set(PENNALO_DEVCERT_DIR ${CMAKE_BINARY_DIR}/devcerts)

if(NOT EXISTS ${PENNALO_DEVCERT_DIR}/server.pem)
  file(MAKE_DIRECTORY ${PENNALO_DEVCERT_DIR})
  file(WRITE ${PENNALO_DEVCERT_DIR}/server.ext
    "basicConstraints=CA:FALSE\n"
    "keyUsage=digitalSignature,keyEncipherment\n"
    "extendedKeyUsage=serverAuth\n"
    "subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost\n")
  set(_steps
    "req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -subj /CN=Pennalo-Development-CA -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign -keyout ca.key -out ca.pem"
    "req -newkey rsa:2048 -nodes -sha256 -subj /CN=127.0.0.1 -keyout server.key -out server.csr"
    "x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 -sha256 -extfile server.ext -out server.pem")
  foreach(step IN LISTS _steps)
    separate_arguments(args UNIX_COMMAND "${step}")
    execute_process(COMMAND ${OPENSSL_PROGRAM} ${args}
      WORKING_DIRECTORY ${PENNALO_DEVCERT_DIR}
      RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "openssl ${step} failed")
    endif()
  endforeach()
  file(CHMOD ${PENNALO_DEVCERT_DIR}/ca.key ${PENNALO_DEVCERT_DIR}/server.key
    PERMISSIONS OWNER_READ OWNER_WRITE)
endif()
