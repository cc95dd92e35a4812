// SPDX-License-Identifier: MIT

#pragma once

// One lock per name (a file whose tag a render rewrites), made when first
// asked for and dropped when its last holder lets go, so a batch over many
// files keeps only the locks in use.

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace ravlo::cli {

class KeyedLocks {
public:
    class Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&&) = delete;
        Hold(const Hold&) = delete;
        ~Hold();

    private:
        friend class KeyedLocks;
        Hold(KeyedLocks* owner, std::string key);
        KeyedLocks* owner_ = nullptr;
        std::string key_;
    };

    // Blocks until no other holder has Key.
    Hold lock(const std::string& key);

private:
    struct Entry {
        std::mutex mutex;
        int users = 0;
    };
    void release(const std::string& key);

    std::mutex tableLock_;
    std::map<std::string, std::unique_ptr<Entry>> entries_;
};

} // namespace ravlo::cli
