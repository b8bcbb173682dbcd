// The server test of the data-source wizard: asks the server for its WMS
// capabilities, shows what it answered and tells `dataSourceTest` (the
// wizard page) whether the test passed. Everything that comes from the
// server or the address is shown as text, never as markup.
/* global OpenLayers, _, $, existy, dataSourceTest */

var dataSourceTester = (function () {
    var maxDepth = 3;

    function appendParagraph(text) {
        $("<p>").text(text).appendTo("#status");
    }

    function callResult(passed) {
        if (typeof dataSourceTest !== 'undefined' && dataSourceTest && dataSourceTest.OnResult) {
            dataSourceTest.OnResult(passed);
        }
    }

    function onFailure() {
        console.log("dataSourceTester onFailure");
        $("#result").removeClass("success").addClass("failure").text("Initial Test Failed!");
        callResult(false);
    }

    function onSuccess() {
        console.log("dataSourceTester onSuccess");
        $("#status").empty();
        $("#result").removeClass("failure").addClass("success").text("Initial Test Success!");
        callResult(true);
    }

    // Each key as a term and each plain value as its description; a nested
    // record or list as its key with an empty description, followed by its
    // own entries one level down.
    function displayObject(obj, list, depth) {
        if (depth >= maxDepth) {
            console.log("displayObject recusion bottom depth hit.");
            return;
        }
        _.each(obj, function (value, key) {
            $("<dt>").text(String(key)).appendTo(list);
            var description = $("<dd>").appendTo(list);
            if (_.isObject(value) && !_.isFunction(value)) {
                var inner = $("<dl>").appendTo(description);
                displayObject(value, inner, depth + 1);
            } else if (!_.isFunction(value)) {
                description.text(String(value));
            }
        });
    }

    function parseCapabilities(response) {
        if (!existy(response) || (!existy(response.responseXML) && !existy(response.responseText))) {
            throw "empty response returned by the server";
        }
        var data = response.responseXML;
        if (!existy(data) || !existy(data.documentElement)) { data = response.responseText; }
        var caps = new OpenLayers.Format.WMSCapabilities().read(data);
        if (!existy(caps) || !existy(caps.capability) || !_.isArray(caps.capability.layers)) {
            throw "server did not return a valid WMS response.";
        }
        return caps;
    }

    function handleResults(response) {
        console.log("dataSourceTester handleResults");
        if (!existy(response) || response.status !== 200) {
            appendParagraph("There was an HTTP error (" + (existy(response) ? response.status : 0) +
                            ") while attempting to connect to server.");
            onFailure();
            return;
        }
        appendParagraph("Received results from server, attempting to parse...");
        var caps;
        try {
            caps = parseCapabilities(response);
        } catch (err) {
            var message;
            if (typeof err === "string") {
                message = err;
            } else if (!existy(err)) {
                message = "unknown problem";
            } else if (existy(err.message)) {
                message = String(err.message);
            }
            if (message !== undefined) {
                appendParagraph("There was an error parsing the response from the server (" + message +
                                ").  Perhaps this is not a WMS server?");
            }
            onFailure();
            return;
        }
        appendParagraph("Successfully parsed response.");
        displayObject(caps.service, $("#service"), 0);
        if (existy(caps.version)) {
            $("<dt>").text("version").appendTo("#version");
            $("<dd>").text(String(caps.version)).appendTo("#version");
        }
        console.log(caps);
        onSuccess();
    }

    return {
        testWmsGetCapabilities: function (options) {
            console.log("dataSourceTester testWmsGetCapabilities: " + options.url);
            $("#status").text("Requesting capabilites from " + options.url + "...");
            OpenLayers.Request.GET({
                url: options.url,
                params: { service: "WMS", request: "GetCapabilities" },
                callback: handleResults
            });
        }
    };
}());
