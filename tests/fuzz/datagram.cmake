ks_add_fuzz(datagram LIBS netclient SOURCES DatagramFuzz.cpp)
