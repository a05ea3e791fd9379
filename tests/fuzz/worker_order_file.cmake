ks_add_fuzz(worker_order_file LIBS document SOURCES WorkerOrderFileFuzz.cpp)
