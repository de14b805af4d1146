#include "ui/usignal.h"

ResponseDef<mClass> USignal::Responses[] = {
	{nullptr, nullptr},
};
CLASS_DECLARATION(USignal, "USignal", "Listener", nullptr)

// Handlers run inside a delivery may connect, disconnect, destroy listeners
// or the sender itself. Entries still to be served always form the front
// of the list (connects append behind them), so a delivery only has to count
// how many of them are left: every removal in front of that mark lowers it.
// Destroying the sender destroys the connection under the delivery; the
// sender's safe pointer tells the delivery to touch nothing more.
class UConnection::DeliveryScope {
public:
	delivery_t delivery;

	DeliveryScope(UConnection *c, mListener *sender) : connection(c), senderAlive(sender), watched(sender != nullptr)
	{
		delivery.unserved = c->listeners.NumObjects();
		delivery.outer = c->deliveries;
		c->deliveries = &delivery;
	}
	// Also on the way out of a drop error raised by a handler.
	~DeliveryScope()
	{
		if (!SenderGone()) {
			connection->deliveries = delivery.outer;
		}
	}
	DeliveryScope(const DeliveryScope &) = delete;
	DeliveryScope &operator=(const DeliveryScope &) = delete;

	bool SenderGone() const { return watched && !senderAlive.Pointer(); }

private:
	UConnection *connection;
	mSafePtr<mListener> senderAlive;
	bool watched;
};

UConnection::UConnection(mEvent &signalEvent, mEvent &responseEvent) : signal(signalEvent), response(responseEvent)
{
}

UConnection::~UConnection()
{
	for (int i = 1; i <= responses.NumObjects(); i++) {
		delete responses.ObjectAt(i);
	}
}

int UConnection::IndexOf(const mListener *listener) const
{
	for (int i = 1; i <= listeners.NumObjects(); i++) {
		if (listeners.ObjectAt(i).Pointer() == listener) {
			return i;
		}
	}
	return 0;
}

void UConnection::RemoveEntry(int index)
{
	delete responses.ObjectAt(index);
	responses.RemoveObjectAt(index);
	listeners.RemoveObjectAt(index);
	for (delivery_t *d = deliveries; d; d = d->outer) {
		if (index <= d->unserved) {
			d->unserved--;
		}
	}
}

bool UConnection::AddListener(mListener *listener, mEvent &responseEvent)
{
	if (!listener || IndexOf(listener)) {
		return false;
	}
	listeners.AddObject(mSafePtr<mListener>(listener));
	responses.AddObject(new mEvent(responseEvent));
	return true;
}

bool UConnection::RemoveListener(mListener *listener)
{
	const int index = listener ? IndexOf(listener) : 0;
	if (!index) {
		return false;
	}
	RemoveEntry(index);
	return true;
}

// The most recently connected listener is served first.
bool UConnection::SendEvent(mListener *sender, mEvent &signalEvent)
{
	DeliveryScope scope(this, sender);
	delivery_t &d = scope.delivery;
	bool served = false;
	while (d.unserved > 0) {
		const int index = d.unserved--;
		mListener *listener = listeners.ObjectAt(index);
		if (!listener) {
			RemoveEntry(index);  // destroyed since it connected
			continue;
		}
		mEvent *event = new mEvent(*responses.ObjectAt(index));
		for (int i = 1; i <= signalEvent.NumArgs(); i++) {
			event->AddToken(signalEvent.GetToken(i));
		}
		event->SetSourceObject(sender);
		listener->ProcessEvent(event);
		served = true;
		if (scope.SenderGone()) {
			break;
		}
	}
	return served;
}

USignal::~USignal()
{
	DisconnectAll();
}

void USignal::DisconnectAll()
{
	for (int i = 1; i <= connections.NumObjects(); i++) {
		delete connections.ObjectAt(i);
	}
	connections.FreeObjectList();
}

UConnection *USignal::FindConnection(const mEvent &signal) const
{
	for (int i = 1; i <= connections.NumObjects(); i++) {
		UConnection *c = connections.ObjectAt(i);
		if (c->signal.eventNumber == signal.eventNumber) {
			return c;
		}
	}
	return nullptr;
}

bool USignal::Connect(mListener *listener, mEvent &signal, mEvent &response)
{
	UConnection *c = FindConnection(signal);
	if (!c) {
		c = new UConnection(signal, response);
		connections.AddObject(c);
	}
	return c->AddListener(listener, response);
}

bool USignal::SendSignal(mEvent &signal)
{
	UConnection *c = FindConnection(signal);
	return c && c->SendEvent(this, signal);
}

bool USignal::Disconnect(mListener *listener, mEvent &signal)
{
	UConnection *c = FindConnection(signal);
	return c && c->RemoveListener(listener);
}

bool USignal::Disconnect(mListener *listener)
{
	bool removed = false;
	for (int i = 1; i <= connections.NumObjects(); i++) {
		removed = connections.ObjectAt(i)->RemoveListener(listener) || removed;
	}
	return removed;
}
