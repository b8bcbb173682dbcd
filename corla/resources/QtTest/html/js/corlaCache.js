// The caches of servers' capabilities: one in memory for the life of the
// page ("memory") and one in local storage that keeps each server's answer
// for a week ("lruCache"). An entry is {request, response} with the parsed
// capabilities as its response, under the server's URL and service type.
/* global Cache, _, corla, developerMode */

var corlaCacheWeekMs = 7 * 86400 * 1000;

function corlaCacheFactory(type) {
    var store;
    if (type === "lruCache") {
        var lru = new Cache(-1, false, new Cache.LocalStorageCacheStorage("default"));
        store = {
            key: function (url, service) { return service + "|" + url; },
            get: function (key) {
                var entry = lru.getItem(key);
                return entry === null ? undefined : entry;
            },
            set: function (key, entry) {
                lru.setItem(key, entry, { expirationAbsolute: new Date(Date.now() + corlaCacheWeekMs) });
            },
            erase: function (key) { lru.removeItem(key); },
            clear: function () { lru.clear(); },
            length: function () { return lru.size(); }
        };
    } else {
        var items = {};
        store = {
            key: function (url, service) { return JSON.stringify({ url: url, service: service }); },
            get: function (key) { return Object.prototype.hasOwnProperty.call(items, key) ? items[key] : undefined; },
            set: function (key, entry) { items[key] = entry; },
            erase: function (key) { delete items[key]; },
            clear: function () { items = {}; },
            length: function () { return Object.keys(items).length; }
        };
    }

    function log(text) {
        if (typeof developerMode === 'function' && developerMode()) { console.log(type + " cache: " + text); }
    }

    var cache = {
        clear: function () { store.clear(); },
        getLength: function () { return store.length(); },
        setResponse: function (url, service, request, response) {
            log("storing " + service + " " + url);
            store.set(store.key(url, service), { request: request, response: response });
        },
        get: function (url, service) {
            var entry = store.get(store.key(url, service));
            log((entry ? "found " : "missed ") + service + " " + url);
            return entry;
        },
        getResponse: function (url, service) {
            var entry = cache.get(url, service);
            return entry ? entry.response : undefined;
        },
        getLayers: function (url, service) {
            var response = cache.getResponse(url, service);
            return response && response.capability ? response.capability.layers : undefined;
        },
        // The layers reduced to what a list needs: the full records can be very large.
        getLayerNames: function (url, service) {
            var layers = cache.getLayers(url, service);
            if (!layers) { return undefined; }
            return {
                layerNames: _.map(layers, function (layer) { return _.pick(layer, "name", "title", "abstract", "key"); }),
                url: url,
                service: service
            };
        },
        getLayer: function (url, service, layerName) {
            var entry = cache.get(url, service);
            if (!entry) {
                console.log("Could not find cached response for " + url + " " + service);
                return undefined;
            }
            var layers = entry.response && entry.response.capability ? entry.response.capability.layers : undefined;
            /* eslint-disable-next-line eqeqeq */
            var layer = _.find(layers || [], function (l) { return l.name == layerName; });
            if (!layer && typeof corla !== 'undefined' && corla && corla.OnError) {
                corla.OnError({ name: "LayerLookup", message: "There was a problem looking up layer information.",
                                URL: url, service: service, layerName: layerName });
            }
            return layer;
        },
        erase: function (url, service) { store.erase(store.key(url, service)); }
    };
    return cache;
}
