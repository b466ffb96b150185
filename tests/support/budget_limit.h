// Puts a small memory budget in force for one scope, so that a test sees a
// table refused without anything near its real size being allocated.
#ifndef PELLAR_TESTS_BUDGET_LIMIT_H
#define PELLAR_TESTS_BUDGET_LIMIT_H

#include "shading/membudget.h"

struct budget_limit {
    explicit budget_limit(unsigned long long bytes) { membudget_set_limit(bytes); }
    ~budget_limit() { membudget_set_limit(0); }
    budget_limit(budget_limit const &) = delete;
    budget_limit &operator=(budget_limit const &) = delete;
};

#endif
