/*
 * Blocks signals while a thread starts, as it inherits the mask.
 */
#include "steps/workers.h"

#include <pthread.h>

worker_group::sigset_block::sigset_block() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
}

// Signals the caller had blocked stay blocked.
worker_group::sigset_block::~sigset_block() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
