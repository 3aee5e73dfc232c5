// Clang's thread-safety annotations, which state in code which mutex guards
// which field and which lock a function needs; clang's -Wthread-safety
// checks them (the linux-clang-threads preset builds with it as an error).
// Other compilers see nothing.
#pragma once

#if defined(__clang__)
#define MORVANE_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define MORVANE_THREAD_ANNOTATION(x)
#endif

// A type that is a lock (a capability in clang's terms).
#define CAPABILITY(name) MORVANE_THREAD_ANNOTATION(capability(name))
// An object that holds a lock for its lifetime.
#define SCOPED_CAPABILITY MORVANE_THREAD_ANNOTATION(scoped_lockable)
// A field read and written only with the lock held.
#define GUARDED_BY(lock) MORVANE_THREAD_ANNOTATION(guarded_by(lock))
// What a pointer field points to is read and written only with the lock held.
#define PT_GUARDED_BY(lock) MORVANE_THREAD_ANNOTATION(pt_guarded_by(lock))
// A function called only with the lock held, or only without it.
#define REQUIRES(...) MORVANE_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) MORVANE_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// A function that takes the lock, or lets it go.
#define ACQUIRE(...) MORVANE_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) MORVANE_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// A function that returns the lock it takes a reference to.
#define RETURN_CAPABILITY(lock) MORVANE_THREAD_ANNOTATION(lock_returned(lock))
