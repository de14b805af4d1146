// Signals: an object announces an event (pressed, resized, destroyed) to
// whoever connected to it, without knowing them. Each listener names its own
// response event and receives a copy of it, with the signal's arguments
// appended, at once through its response table.
#pragma once

#include "framework/container.h"
#include "framework/listener.h"

// The listeners of one signal of one sender.
class UConnection {
public:
	mEvent signal;    // connections are told apart by its number
	mEvent response;  // the response of the first connect; kept, not delivered
	Container<mSafePtr<mListener>> listeners;  // in order of connection
	Container<mEvent *> responses;            // owned; entry i answers listener i

	UConnection(mEvent &signal, mEvent &response);
	~UConnection();
	UConnection(const UConnection &) = delete;
	UConnection &operator=(const UConnection &) = delete;

	bool AddListener(mListener *listener, mEvent &response);
	bool RemoveListener(mListener *listener);
	bool SendEvent(mListener *sender, mEvent &signal);

private:
	// A delivery in progress: entries 1 to `unserved` are still to be
	// served. Deliveries nest when a handler sends the same signal again.
	struct delivery_t {
		int unserved;
		delivery_t *outer;
	};
	class DeliveryScope;

	delivery_t *deliveries = nullptr;

	int IndexOf(const mListener *listener) const;
	void RemoveEntry(int index);
};

class USignal : public mListener {
	CLASS_PROTOTYPE(USignal);

public:
	Container<UConnection *> connections;  // owned, in order of creation

	USignal() = default;
	~USignal() override;

	bool Connect(mListener *listener, mEvent &signal, mEvent &response);
	bool SendSignal(mEvent &signal);
	bool Disconnect(mListener *listener, mEvent &signal);
	bool Disconnect(mListener *listener);
	// Every connection of every signal.
	void DisconnectAll();

private:
	UConnection *FindConnection(const mEvent &signal) const;
};
