// The tool that draws new user bounds as a box on the map.
/* global OpenLayers, corla, isGoodNumber, projectFromMap, setBounds */

OpenLayers.Control.DrawBounds = OpenLayers.Class(OpenLayers.Control, {
    type: OpenLayers.Control.TYPE_TOOL,
    title: "Drag to draw a new selection bounds.",
    displayClass: "olControlDrawBounds",

    draw: function () {
        this.handler = new OpenLayers.Handler.Box(this, { done: this.boxDone }, { keyMask: this.keyMask });
    },

    activate: function () {
        if (this.map && this.map.viewPortDiv) { OpenLayers.Element.addClass(this.map.viewPortDiv, "olDrawBox"); }
        return OpenLayers.Control.prototype.activate.apply(this, arguments);
    },

    deactivate: function () {
        if (this.map && this.map.viewPortDiv) { OpenLayers.Element.removeClass(this.map.viewPortDiv, "olDrawBox"); }
        return OpenLayers.Control.prototype.deactivate.apply(this, arguments);
    },

    boxDone: function (position) {
        if (!(position instanceof OpenLayers.Bounds)) { return; }
        if (!isGoodNumber(position.left) || !isGoodNumber(position.top) || !isGoodNumber(position.right) ||
            !isGoodNumber(position.bottom)) {
            return;
        }
        var topLeft = this.map.getLonLatFromPixel(new OpenLayers.Pixel(position.left, position.top));
        var bottomRight = this.map.getLonLatFromPixel(new OpenLayers.Pixel(position.right, position.bottom));
        if (typeof corla !== 'undefined' && corla && corla.OnBoundsChangeFromJS) {
            var degrees = projectFromMap(new OpenLayers.Bounds(topLeft.lon, bottomRight.lat, bottomRight.lon, topLeft.lat));
            corla.OnBoundsChangeFromJS({ west: degrees.left, north: degrees.top, east: degrees.right, south: degrees.bottom });
        } else {
            setBounds({ west: topLeft.lon, south: bottomRight.lat, east: bottomRight.lon, north: topLeft.lat }, false);
        }
    },

    CLASS_NAME: "OpenLayers.Control.DrawBounds"
});
