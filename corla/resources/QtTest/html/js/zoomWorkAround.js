// Keeps the user's zoom across window resizes: the map library zooms in by
// itself when the window grows beyond the world at the current zoom; once
// the window shrinks again this zooms back out to the zoom the user chose.
/* global $ */

var zoomWorkAround = (function () {
    var zoomByResize = false;
    var zoomByWorkAround = false;
    var preferredZoom;
    var currentMap;

    // Ahead of the map library's own resize listener (the page's scripts
    // load before any map exists).
    $(window).on("resize", function () {
        if (!currentMap) { return; }
        var zoom = currentMap.getZoom();
        preferredZoom = preferredZoom === undefined ? zoom : Math.min(preferredZoom, zoom);
        zoomByResize = true;
    });

    return {
        register: function (map) {
            currentMap = map;
            map.events.register("zoomend", null, function () {
                if (zoomByWorkAround) {
                    zoomByWorkAround = false;
                    return;
                }
                if (zoomByResize) {
                    zoomByResize = false;
                    var zoom = map.getZoom();
                    if (preferredZoom !== undefined && preferredZoom < zoom && map.getMinZoom() < zoom) {
                        zoomByWorkAround = true;
                        map.zoomTo(preferredZoom);
                    }
                    return;
                }
                preferredZoom = map.getZoom();
            });
        }
    };
}());
