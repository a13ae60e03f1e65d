// The start script: evaluated once, as a module, when the script host has every script API and
// its loopback server. Site scripts are loaded later, one module per site, so nothing has to be
// prepared for them here; the script only notes in the log that the host is ready.
console.log('script host ready: ' + JSON.stringify(verX()));
