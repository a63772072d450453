// Makes the process's cryptographic random source fail for as long as the
// object lives, to show how callers behave when no random bytes can be had.
// Process-wide: use it only in tests that run no other threads meanwhile.
#pragma once

#include <openssl/rand.h>

namespace tidemark::testing {

class FailingRandom {
  public:
// Replacing the method is the one way OpenSSL offers to make it fail.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    FailingRandom() : previous_(RAND_get_rand_method()) { RAND_set_rand_method(&failing_); }
    ~FailingRandom() { RAND_set_rand_method(previous_); }
#pragma GCC diagnostic pop
    FailingRandom(const FailingRandom&) = delete;
    FailingRandom& operator=(const FailingRandom&) = delete;

  private:
    static int fail(unsigned char*, int) { return 0; }
    static int status() { return 0; }

    const RAND_METHOD* previous_;
    RAND_METHOD failing_{nullptr, &fail, nullptr, nullptr, &fail, &status};
};

}  // namespace tidemark::testing
