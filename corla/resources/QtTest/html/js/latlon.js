// Points on a spherical earth and the rhumb line (line of constant bearing)
// between them. Latitudes and longitudes in degrees, distances in the
// sphere's units: kilometres on the default 6371 km earth.
(function (global) {
    'use strict';

    function toRad(deg) { return deg * Math.PI / 180; }
    function toDeg(rad) { return rad * 180 / Math.PI; }

    function LatLon(lat, lon, radius) {
        if (!(this instanceof LatLon)) { return new LatLon(lat, lon, radius); }
        this.lat = Number(lat);
        this.lon = Number(lon);
        this.radius = radius === undefined ? 6371 : Number(radius);
    }

    // The point reached from this one after `dist` along the rhumb line of
    // bearing `brng` (degrees from north); its longitude in -180 ... 180.
    LatLon.prototype.rhumbDestinationPoint = function (brng, dist) {
        var delta = Number(dist) / this.radius;
        var phi1 = toRad(this.lat), lambda1 = toRad(this.lon), theta = toRad(Number(brng));
        var dPhi = delta * Math.cos(theta);
        var phi2 = phi1 + dPhi;
        // Past a pole the line comes back down the other side.
        if (Math.abs(phi2) > Math.PI / 2) { phi2 = phi2 > 0 ? Math.PI - phi2 : -Math.PI - phi2; }
        var dPsi = Math.log(Math.tan(phi2 / 2 + Math.PI / 4) / Math.tan(phi1 / 2 + Math.PI / 4));
        // East-west lines have no change of stretched latitude.
        var q = Math.abs(dPsi) > 10e-12 ? dPhi / dPsi : Math.cos(phi1);
        var lambda2 = lambda1 + delta * Math.sin(theta) / q;
        var lon = (toDeg(lambda2) + 540) % 360 - 180;
        return new LatLon(toDeg(phi2), lon, this.radius);
    };

    LatLon.prototype.toString = function () { return this.lat + ', ' + this.lon; };

    global.LatLon = LatLon;
}(this));
