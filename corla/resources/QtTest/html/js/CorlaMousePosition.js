// The pointer's position under the map, shown once the pointer rests; for
// user bounds that run from 0 to 360 degrees the longitude is shown in
// that range as well.
/* global OpenLayers, corlaGlobals, getMapUnits */

var CorlaMousePosition = OpenLayers.Class(OpenLayers.Control.MousePosition, {
    CLASS_NAME: "CorlaMousePosition",

    redraw: function (evt) {
        if (evt === undefined || evt === null) {
            this.reset();
            return;
        }
        if (this.lastXy === null || this.lastXy === undefined ||
            Math.abs(evt.xy.x - this.lastXy.x) > this.granularity ||
            Math.abs(evt.xy.y - this.lastXy.y) > this.granularity) {
            this.lastXy = evt.xy;
            return;
        }
        var map = this.map;
        var extent = map.restrictedExtent || map.maxExtent;
        var minPx = map.minPx;
        var resolution = map.getResolution();
        if (!extent || !minPx || !resolution) { return; }
        var unwrapped = new OpenLayers.LonLat((evt.xy.x - minPx.x) * resolution + extent.left,
                                              (minPx.y - evt.xy.y) * resolution + extent.top);
        var lonLat = map.getLonLatFromPixel(evt.xy);
        if (!lonLat) { return; }
        var user = corlaGlobals.userBounds;
        if (getMapUnits() === "degrees" && user && user.left >= 0 && user.right > 180) {
            var lon = unwrapped.lon >= 0 ? unwrapped.lon % 360 : unwrapped.lon + 360;
            lonLat = new OpenLayers.LonLat(lon, lonLat.lat);
        }
        if (this.displayProjection) {
            lonLat.transform(map.getProjectionObject(), this.displayProjection);
        }
        var text = this.formatOutput(lonLat);
        if (text !== this.element.innerHTML) { this.element.innerHTML = text; }
    }
});
