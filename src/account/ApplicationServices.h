#pragma once

// Hands the application's services below this layer what they need from the login and the
// service client (ApplicationEnvironment, the error reports' sender and the user name in
// them). Called once at start-up, before the start-up runs.
namespace ApplicationServices {
void install();
// Makes the service client send this client's headers (language, version, device, vendor,
// application id) and the signed-in user's token; a start-up step.
void installServiceEnvironment();
} // namespace ApplicationServices
