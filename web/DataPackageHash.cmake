# cmake -DFOLDER=F -P DataPackageHash.cmake: in F/program.js, the data package's
# "package_uuid" (a random one, in emscripten 3.1.6) becomes the SHA-256 of
# F/program.data. Newer emscripten writes none: then nothing changes.
file(SHA256 ${FOLDER}/program.data hash)
file(READ ${FOLDER}/program.js script)
string(REGEX REPLACE "\"package_uuid\": *\"[^\"]*\"" "\"package_uuid\":\"sha256-${hash}\"" hashed "${script}")
if(NOT hashed STREQUAL script)
    file(WRITE ${FOLDER}/program.js "${hashed}")
endif()
