// A least-recently-used cache of JSON values with optional absolute
// expiry, kept in the page's local storage (or in memory). An entry is
// stored under "cache-storage." + namespace + "." + key as the JSON text of
// {value, expires, used}; an expired entry is removed when it is looked up.
(function (global) {
    'use strict';

    function now() { return Date.now(); }

    // Entries in the page's local storage, one storage item each.
    function LocalStorageCacheStorage(namespace) {
        this.prefix_ = 'cache-storage.' + (namespace || 'default') + '.';
    }
    LocalStorageCacheStorage.prototype.get = function (key) {
        var text = global.localStorage.getItem(this.prefix_ + key);
        if (text === null) { return null; }
        try {
            var entry = JSON.parse(text);
            if (entry && typeof entry === 'object') { return entry; }
        } catch (e) { /* dropped below */ }
        global.localStorage.removeItem(this.prefix_ + key);
        return null;
    };
    LocalStorageCacheStorage.prototype.set = function (key, entry) {
        global.localStorage.setItem(this.prefix_ + key, JSON.stringify(entry));
    };
    LocalStorageCacheStorage.prototype.remove = function (key) {
        global.localStorage.removeItem(this.prefix_ + key);
    };
    LocalStorageCacheStorage.prototype.keys = function () {
        var keys = [];
        for (var i = 0; i < global.localStorage.length; ++i) {
            var name = global.localStorage.key(i);
            if (name !== null && name.indexOf(this.prefix_) === 0) { keys.push(name.substring(this.prefix_.length)); }
        }
        return keys;
    };

    // Entries in a plain object.
    function MemoryCacheStorage() { this.items_ = {}; }
    MemoryCacheStorage.prototype.get = function (key) {
        return Object.prototype.hasOwnProperty.call(this.items_, key) ? this.items_[key] : null;
    };
    MemoryCacheStorage.prototype.set = function (key, entry) { this.items_[key] = entry; };
    MemoryCacheStorage.prototype.remove = function (key) { delete this.items_[key]; };
    MemoryCacheStorage.prototype.keys = function () { return Object.keys(this.items_); };

    // maxSize: the number of entries kept (-1 or 0: no limit); debug: log
    // each store and lookup.
    function Cache(maxSize, debug, storage) {
        this.maxSize_ = maxSize > 0 ? maxSize : -1;
        this.debug_ = !!debug;
        this.storage_ = storage || new MemoryCacheStorage();
    }

    Cache.prototype.log_ = function (text) { if (this.debug_) { console.log('cache: ' + text); } };

    // The value stored under the key, or null when there is none or it has expired.
    Cache.prototype.getItem = function (key) {
        var entry = this.storage_.get(key);
        if (!entry) {
            this.log_('miss ' + key);
            return null;
        }
        if (typeof entry.expires === 'number' && entry.expires <= now()) {
            this.log_('expired ' + key);
            this.storage_.remove(key);
            return null;
        }
        entry.used = now();
        this.storage_.set(key, entry);
        this.log_('hit ' + key);
        return entry.value;
    };

    // options.expirationAbsolute: a Date (or milliseconds) after which the entry is dropped.
    Cache.prototype.setItem = function (key, value, options) {
        var expires = options && options.expirationAbsolute;
        if (expires instanceof Date) { expires = expires.getTime(); }
        this.storage_.set(key, { value: value, expires: typeof expires === 'number' ? expires : null, used: now() });
        this.log_('set ' + key);
        this.purge_();
    };

    Cache.prototype.removeItem = function (key) {
        this.storage_.remove(key);
        this.log_('removed ' + key);
    };

    Cache.prototype.clear = function () {
        var keys = this.storage_.keys();
        for (var i = 0; i < keys.length; ++i) { this.storage_.remove(keys[i]); }
    };

    Cache.prototype.size = function () { return this.storage_.keys().length; };

    // Drops the least recently used entries beyond the limit.
    Cache.prototype.purge_ = function () {
        if (this.maxSize_ < 0) { return; }
        var storage = this.storage_;
        var keys = storage.keys();
        if (keys.length <= this.maxSize_) { return; }
        var used = keys.map(function (key) {
            var entry = storage.get(key);
            return { key: key, used: entry ? entry.used : 0 };
        });
        used.sort(function (a, b) { return a.used - b.used; });
        for (var i = 0; i < used.length - this.maxSize_; ++i) { storage.remove(used[i].key); }
    };

    Cache.LocalStorageCacheStorage = LocalStorageCacheStorage;
    Cache.MemoryCacheStorage = MemoryCacheStorage;
    global.Cache = Cache;
}(this));
