// Loading progress and tile errors of the preview's layer, reported to
// the dialog: start, proportion of tiles loaded and stop through a
// progress handler (which may stop the load by answering false), and a
// failed tile as a "TileError" with what the server says about it.
/* global OpenLayers, $, corla */

function registerEventHandlers(layer, handler) {
    if (handler) {
        layer.onCorlaProgress = handler;
    } else {
        console.log("registerEventHandlers: handler doesn't exist.");
        layer.onCorlaProgress = function () { return true; };
    }
    layer.reportProgress = function (olEvent, progress) {
        var answer = layer.onCorlaProgress(progress);
        if (answer === false) {
            console.log("download progress, user returned " + answer);
            if (olEvent) {
                if (olEvent.preventDefault) { olEvent.preventDefault(); }
                if (olEvent.stopPropagation) { olEvent.stopPropagation(); }
                OpenLayers.Event.stop(olEvent, true);
            }
        }
        return answer;
    };
    layer.events.on({
        loadstart: onLayerLoadStart,
        tileloaded: onLayerTileLoaded,
        loadend: onLayerLoadEnd,
        tileerror: onLayerTileError,
        scope: layer
    });
}

function unregisterEventHandlers(layer) {
    if (!layer) { return; }
    layer.onCorlaProgress = null;
    layer.reportProgress = null;
    if (!layer.events) { return; }
    var types = ["loadstart", "loadend", "tileloaded", "tileerror", "changebaselayer", "preremovelayer"];
    for (var i = 0; i < types.length; ++i) {
        var listeners = layer.events.listeners[types[i]];
        if (listeners) { listeners.length = 0; }
    }
}

function onLayerLoadStart(evt) {
    var layer = this;
    if (layer.grid && layer.grid.length > 0) {
        layer.tilesTotal = layer.grid.length * layer.grid[0].length;
    } else {
        console.log("Register layer doesn't have a grid, tilesTotal=1...");
        layer.tilesTotal = 1;
    }
    return layer.reportProgress ? layer.reportProgress(evt, { start: { text: "Loading layer '" + layer.name + "'",
                                                                       determinate: true } }) : undefined;
}

function onLayerTileLoaded(evt) {
    var layer = this;
    var total = layer.tilesTotal || 1;
    var loaded = total - Math.max(layer.numLoadingTiles || 0, 0);
    return layer.reportProgress ? layer.reportProgress(evt, { proportion: loaded / total }) : undefined;
}

function onLayerLoadEnd(evt) {
    var layer = this;
    return layer.reportProgress ? layer.reportProgress(evt, { stop: true }) : undefined;
}

// Asks the server once more for the failed tile, as text or XML: an
// exception report or a text becomes a "TileError"; an image (which does
// not read as XML) means the tile came after all, and is only logged.
function onLayerTileError(evt) {
    var layer = this;
    var url = evt && evt.tile ? evt.tile.url : undefined;
    console.log(layer.name + " Tile error, querying for details.");
    if (!url) { return; }
    queryTileReport(url, function (error) {
        if (typeof corla !== 'undefined' && corla && corla.OnError) { corla.OnError(error); }
    }, function (type) {
        console.log("Couldn't turn " + type + " into XML.");
    });
}

// How long the server may take to say why a tile failed.
var TILE_QUERY_TIMEOUT_MS = 30000;

// Requests a failed tile's address once more and hands what the server says
// to report as a "TileError" object; an answer that is an image after all
// goes to onImage with its content type instead.
function queryTileReport(url, report, onImage) {
    var xhr = $.ajax({
        url: url,
        dataType: "xml",
        processData: false,
        timeout: TILE_QUERY_TIMEOUT_MS,
        converters: {
            "text xml": function (text) {
                try {
                    return $.parseXML(text);
                } catch (notXml) {
                    var type = xhr.getResponseHeader("Content-Type") || "";
                    if (/^text\//i.test(type)) { return text; }
                    throw notXml;
                }
            }
        }
    });
    xhr.done(function (data) { report(serverReportToCorlaError(data, url)); });
    xhr.fail(function (jqXHR, textStatus) {
        if (textStatus === "parsererror") {
            onImage(jqXHR.getResponseHeader("Content-Type"));
            return;
        }
        report(serverReportToCorlaError(jqXHR.responseXML || jqXHR.responseText || failedRequestText(jqXHR, textStatus),
                                        url));
    });
}

// What a request that brought no text says about itself.
function failedRequestText(jqXHR, textStatus) {
    if (textStatus === "timeout") { return "No answer within " + TILE_QUERY_TIMEOUT_MS / 1000 + " seconds."; }
    if (jqXHR && jqXHR.status) { return "HTTP " + jqXHR.status + " " + (jqXHR.statusText || ""); }
    return "No answer: the connection was refused or closed.";
}

function serverReportToCorlaError(reply, url) {
    var error = { name: "TileError", message: "There was a server problem while downloading an image.  The server reports:",
                  URL: url };
    if (reply && typeof reply === 'object' && reply.documentElement) {
        try {
            var parsed = new OpenLayers.Format.OGCExceptionReport().read(reply);
            var report = parsed && parsed.exceptionReport ? parsed.exceptionReport : parsed;
            var exceptions = report && report.exceptions ? report.exceptions : [report];
            var texts = [], codes = [];
            for (var i = 0; i < exceptions.length; ++i) {
                var e = exceptions[i] || {};
                var text = e.text !== undefined ? e.text : (e.texts ? e.texts.join(" ") : undefined);
                if (text !== undefined) { texts.push(text); }
                if (e.code !== undefined) { codes.push(e.code); }
            }
            error.response = texts.join(" ");
            if (codes.length > 0) { error.code = codes.join(","); }
        } catch (unreadable) {
            error.response = new XMLSerializer().serializeToString(reply);
        }
    } else if (reply !== undefined && reply !== null) {
        error.response = String(reply);
    }
    return error;
}
