// ZYLPrefs: the typed per-user preferences store. A domain holds keys whose values are 32-bit
// integers or texts, kept apart by kind; every read goes to the store and every write reaches the
// disk before it returns.
#pragma once

#include <string>

/** Names one preferences domain: "com.vantrelle", shared by all of the maker's products, or
    "com.vantrelle.<suffix>" for one product. A plain value that holds nothing open: it can be made
    for each operation. Each domain is one file (see PrefsDomainFile.h); since every write already
    reaches the disk, there is nothing left to synchronise when the object goes. */
class ZYLPrefs
{
  public:
    /** The maker-wide domain for an empty suffix, else the product domain of that suffix ("0717"). */
    explicit ZYLPrefs(std::string suffix);

    const std::string& applicationId() const noexcept { return mApplicationId; }

    /** One key in one domain. Reads and writes an integer or a text and records whether the last
        access found a value of the kind asked for, and whether the last write reached the disk.
        Nothing is cached between calls. No operation throws for a store failure: a missing, damaged
        or unreadable store reads as not found, and a write that cannot be stored changes nothing on
        the disk and leaves its reason in writeFailure(). */
    class PrefType
    {
      public:
        PrefType(std::string key, const ZYLPrefs& prefs);

        /** The stored integer. found is set only for a number that is exactly a 32-bit integer
            (120 and 120.0, not 120.5 or 3000000000); such a number then reads as its conversion
            (toward zero, limited to the 32-bit range). Anything else (absent, a text, a flag, null,
            an array) reads as 0, not found. */
        operator int();
        /** The stored text, whole at any length. Anything that is not a text reads as the empty
            text, not found. */
        operator std::string();

        /** Stores an integer; found becomes true. */
        PrefType& operator=(int value);
        /** Stores a text; found becomes true. Bytes that are not valid UTF-8 are stored as U+FFFD. */
        PrefType& operator=(std::string value);

        bool found() const noexcept { return mFound; }
        /** Why the last write was not stored, as a sentence that names the file at fault and the
            cause; empty when it was stored or nothing was written yet. */
        const std::string& writeFailure() const noexcept { return mWriteFailure; }
        /** The file that holds the domain (empty when no folder is known). */
        std::string filePath() const;
        const std::string& key() const noexcept { return mKey; }
        const std::string& applicationId() const noexcept { return mApplicationId; }

      private:
        std::string mKey;
        std::string mApplicationId;
        bool mFound = false;
        std::string mWriteFailure;
    };

  private:
    std::string mApplicationId;
};
